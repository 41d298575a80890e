// SPDX-License-Identifier: GPL-2.0-or-later
// What a title of a DVD-Video disc is: where its sectors lie, where its
// chapters begin in bytes and in time, which sound and subpicture streams it
// plays and its palette. Plain data, for the input module, the command line
// and the window alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brivane::dvd {

constexpr int64_t kSectorBytes = 2048;

// A run of sectors of the title set's VOB files, in the order played.
struct SectorRun {
  uint32_t firstSector = 0;  // within the title set's VOBs joined
  uint32_t sectors = 0;
};

struct DvdChapter {
  int number = 0;          // from 1
  int64_t startBytes = 0;  // where it begins in the title's stream
  int64_t startMs = 0;     // by the cells' playing times
  int64_t durationMs = 0;
};

struct DvdAudio {
  uint8_t streamId = 0;     // 0xBD, or 0xC0-0xC7 for MPEG audio
  uint8_t subStreamId = 0;  // 0x80 AC-3, 0x88 DTS, 0xA0 LPCM (+ stream number)
  const char* codec = "";   // "AC3", "MPEG", "LPCM", "DTS"
  int channels = 0;
  std::string language;  // two letters, or "" when the disc names none
};

struct DvdSubpicture {
  uint8_t subStreamId = 0;  // 0x20 + stream number
  std::string language;
};

struct DvdTitle {
  int number = 0;    // as listed: from 1; 0 for a title set read whole
  int titleSet = 0;  // whose VOB files hold it
  int64_t durationMs = 0;
  std::vector<SectorRun> runs;
  std::vector<DvdChapter> chapters;
  std::vector<DvdAudio> audio;
  std::vector<DvdSubpicture> subpictures;
  // 16 entries as the IFO stores them: 0x00YYCrCb. All 0 when it has none.
  std::array<uint32_t, 16> palette{};
  int64_t lengthBytes() const;
};

}  // namespace brivane::dvd
