// SPDX-License-Identifier: GPL-2.0-or-later
// Track layout of a disc-at-once audio CD.
#include "burner/DiscLayout.h"

#include <cstddef>

#include "burner/CdAudio.h"

namespace brivane::burner {

int64_t DiscLayout::discSectors() const { return kFirstPregapSectors + dataSectors; }

DiscLayout layoutDisc(const std::vector<int64_t>& fileFrames) {
  DiscLayout layout;
  std::vector<LayoutTrack> tracks;
  int64_t start = 0;
  for (size_t i = 0; i < fileFrames.size(); ++i) {
    LayoutTrack t;
    t.firstFile = i;
    // Nearest frame boundary; a tie goes to the later one, so no sample of
    // the file before is cut from its track.
    t.startSector = (start + kSamplesPerSector / 2) / kSamplesPerSector;
    tracks.push_back(t);
    start += fileFrames[i] < 0 ? 0 : fileFrames[i];
  }
  layout.soundFrames = start;
  layout.dataSectors = (start + kSamplesPerSector - 1) / kSamplesPerSector;
  if (layout.dataSectors < kMinTrackSectors && !fileFrames.empty())
    layout.dataSectors = kMinTrackSectors;
  layout.paddingFrames = layout.dataSectors * kSamplesPerSector - start;
  if (tracks.empty()) return layout;
  tracks[0].startSector = 0;
  auto endOf = [&](size_t i) {
    return i + 1 < tracks.size() ? tracks[i + 1].startSector : layout.dataSectors;
  };
  for (size_t i = 0; i < tracks.size(); ++i) tracks[i].sectors = endOf(i) - tracks[i].startSector;

  // Fold tracks that are too short into a neighbour until none is left.
  for (size_t i = 0; i < tracks.size() && tracks.size() > 1;) {
    if (tracks[i].sectors >= kMinTrackSectors) {
      ++i;
      continue;
    }
    if (i > 0) {
      tracks[i - 1].files += tracks[i].files;
      tracks[i - 1].sectors += tracks[i].sectors;
      tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(i));
      --i;  // the grown track is looked at again (it may still be short)
    } else {
      tracks[1].firstFile = tracks[0].firstFile;
      tracks[1].files += tracks[0].files;
      tracks[1].startSector = 0;
      tracks[1].sectors += tracks[0].sectors;
      tracks.erase(tracks.begin());
    }
  }
  layout.tracks = std::move(tracks);
  return layout;
}

std::string checkCapacity(const DiscLayout& layout, int64_t capacitySectors) {
  if (layout.tracks.size() > kMaxTracks)
    return "A CD holds at most " + std::to_string(kMaxTracks) + " tracks; the project has " +
           std::to_string(layout.tracks.size()) + ". Burn it on two discs.";
  if (layout.discSectors() <= capacitySectors) return {};
  auto minutes = [](int64_t sectors) {
    const int64_t s = (sectors + kSectorsPerSecond - 1) / kSectorsPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return std::string(text);
  };
  return "The project plays " + minutes(layout.discSectors()) + " but the disc holds " +
         minutes(capacitySectors) + ". Remove files or use a larger disc; nothing was written.";
}

}  // namespace brivane::burner
