// SPDX-License-Identifier: GPL-2.0-or-later
// A DVD-Video disc or folder as its IFO files describe it: the titles, their
// cells, chapters, sound and subpicture streams and palette. Shared by the
// DVD input module and the command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brivane::dvd {

constexpr int64_t kSectorBytes = 2048;

// Which file of a VIDEO_TS folder a path names.
enum class DvdName {
  None,      // not one of the names below
  VideoTs,   // VIDEO_TS.IFO (or .BUP): the disc's title table
  TitleSet,  // VTS_xx_0.IFO (or .BUP): one title set's program chains
  FirstVob,  // VTS_xx_1.VOB: a title set's VOB files, read as one stream
};

// A path with an optional "#title=N" behind the file name.
struct DvdPath {
  std::string file;    // the file itself
  std::string folder;  // the folder that holds it
  DvdName name = DvdName::None;
  int titleSet = 0;  // xx of VTS_xx_*; 0 for VIDEO_TS
  int title = 0;     // N of "#title=N", 0 when none was given
};

// Splits off "#title=N" (N from 1) and classifies the file name, whatever its
// case. name is None for any other name or a malformed title suffix.
DvdPath parseDvdPath(const std::string& path);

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

struct DvdDisc {
  DvdPath path;
  std::vector<DvdTitle> titles;  // numbered 1..n as listed
  // The title the stream reads: titles[chosen], or wholeSet when chosen is -1.
  int chosen = -1;
  DvdTitle wholeSet;  // VTS_xx_1.VOB without a title: every VOB of the set
  const DvdTitle& title() const { return chosen >= 0 ? titles[chosen] : wholeSet; }
};

// Reads the IFO files (the .BUP copy where an IFO is damaged) that path
// names and picks its title: the one asked for with "#title=N"; else the
// longest title of the disc for VIDEO_TS.IFO, the longest program chain of
// the set for VTS_xx_0.IFO, and the whole set for VTS_xx_1.VOB. False with a
// message for the user when it is no DVD name, cannot be read, or has no
// such title.
bool readDvdDisc(const std::string& path, DvdDisc& disc, std::string* error);

// Language code as text: "en", or "" when it is not two letters.
std::string languageText(uint16_t code);

}  // namespace brivane::dvd
