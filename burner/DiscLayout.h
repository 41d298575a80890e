// SPDX-License-Identifier: GPL-2.0-or-later
// Where each file's sound goes on an audio CD written disc-at-once: the
// files' samples back to back in one stream, each track starting at the CD
// frame nearest its file's start, a 2-second pregap before the first track
// only, and only the end of the last track padded to a whole frame. Parts of
// one movie then play as one continuous sound, as they did in the movie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::burner {

struct LayoutTrack {
  size_t firstFile = 0;     // index of the file whose start the track starts at
  size_t files = 1;         // files whose sound the track carries
  int64_t startSector = 0;  // in the stream of sound, after the pregap
  int64_t sectors = 0;
};

struct DiscLayout {
  std::vector<LayoutTrack> tracks;
  int64_t soundFrames = 0;    // sample frames of all files together
  int64_t dataSectors = 0;    // sectors of the stream, padded at the end
  int64_t paddingFrames = 0;  // silent frames added after the last file
  // What the disc holds, with the pregap of the first track.
  int64_t discSectors() const;
};

// Lays out files of the given lengths in 44.1 kHz sample frames. A CD track
// lasts at least 4 seconds: a shorter file gets no track of its own, its
// sound stays in the stream and plays at the end of the track before it (or
// at the start of the next, when it comes first). A disc shorter than 4
// seconds is padded to 4.
DiscLayout layoutDisc(const std::vector<int64_t>& fileFrames);

// The reason a layout does not fit a disc of capacitySectors (pregap
// included) or has too many tracks, for a person; empty when it fits.
std::string checkCapacity(const DiscLayout& layout, int64_t capacitySectors);

}  // namespace brivane::burner
