// SPDX-License-Identifier: GPL-2.0-or-later
// The cue sheet that a burning program writes beside a raw disc image: which
// image files hold which tracks, in which sector format, from which sector.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::mism {

// Cue sheets are a few kB; anything far larger is no cue sheet.
constexpr size_t kMaxCueSheetBytes = 256 * 1024;

struct CueTrack {
  int number = 0;           // 1-99, rising through the sheet
  std::string mode;         // as written, in capitals: "MODE2/2352", "AUDIO"
  int sectorBytes = 0;      // bytes one sector takes in the image file
  std::string fileName;     // the image file as the sheet names it
  std::string file;         // its path, resolved against the sheet's folder
  int64_t startSector = 0;  // INDEX 01, in sectors from the start of file
};

struct CueSheet {
  std::vector<CueTrack> tracks;  // at least one, each with its INDEX 01
  // True when a track carries data in raw 2352-byte Mode 2 sectors, as a
  // Video CD's tracks do.
  bool hasMode2Raw() const;
};

// Reads the sheet's lines: FILE (a name, quoted when it holds spaces),
// TRACK nn MODE and INDEX nn mm:ss:ff; REM, TITLE, PERFORMER, FLAGS, PREGAP
// and the other lines that describe rather than place are passed over.
// Keywords in any case; lines end in LF or CR LF. folder is where relative
// FILE names lie. False with one sentence in why that names the line and
// what is wrong with it.
bool parseCueSheet(std::string_view text, const std::string& folder, CueSheet& sheet,
                   std::string& why);

// Reads the cue sheet at path and checks the images it names against it:
// each must be there and hold its tracks' sectors whole, and some track must
// be a raw Mode 2 one. False with one sentence in why, such as "the cue
// sheet names vcd.bin, which is not there".
bool readCueSheet(const std::string& path, CueSheet& sheet, std::string& why);

}  // namespace brivane::mism
