// SPDX-License-Identifier: GPL-2.0-or-later
// Opening the MPEG tracks of a Video CD image through its cue sheet.
#include "plugins/vcd/DiscImage.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "plugins/common/CueSheet.h"
#include "plugins/vcd/DiscTrack.h"

namespace brivane::vcd {

namespace {

// The cue sheet's path and the track asked for; track 0 when the suffix is
// malformed. "#title=N", which the command line's --title N writes, names
// the same track.
std::string splitTrack(const std::string& path, int& track) {
  track = 1;
  size_t mark = path.rfind("#track=");
  if (mark == std::string::npos) mark = path.rfind("#title=");
  if (mark == std::string::npos) return path;
  const char* begin = path.data() + mark + 7;
  const char* end = path.data() + path.size();
  auto [stop, error] = std::from_chars(begin, end, track);
  if (error != std::errc() || stop != end || begin == end || track < 1 || track > 99) track = 0;
  return path.substr(0, mark);
}

}  // namespace

std::string cueSheetFor(const std::string& path) {
  int track = 0;
  const std::string file = splitTrack(path, track);
  if (track == 0 || file.size() <= 4) return {};
  const std::string suffix = path.substr(file.size());
  const char* ext = file.c_str() + file.size() - 4;
  std::error_code ec;
  if (strcasecmp(ext, ".cue") == 0)
    return std::filesystem::is_regular_file(file, ec) ? path : std::string();
  if (strcasecmp(ext, ".bin") != 0) return {};
  const std::string stem = file.substr(0, file.size() - 4);
  for (const char* cue : {".cue", ".CUE"})
    if (std::filesystem::is_regular_file(stem + cue, ec)) return stem + cue + suffix;
  return {};
}

bool openImageTrack(mism::SectorReader& reader, const std::string& path, std::string& why) {
  int track = 0;
  const std::string cue = splitTrack(path, track);
  mism::CueSheet sheet;
  if (!readCueSheet(cue, sheet, why)) return false;
  char dat[32], mpg[32];
  std::snprintf(dat, sizeof dat, "/MPEGAV/AVSEQ%02d.DAT", track);
  std::snprintf(mpg, sizeof mpg, "/MPEG2/AVSEQ%02d.MPG", track);
  for (const char* name : {dat, mpg}) {
    std::string reason;
    if (reader.attach(openDiscTrack(cue, name, reason))) return true;
  }
  why = "The image of " + cue + " holds no MPEG track " + std::to_string(track) + " (" + (dat + 1) +
        " or " + (mpg + 1) + ").";
  return false;
}

}  // namespace brivane::vcd
