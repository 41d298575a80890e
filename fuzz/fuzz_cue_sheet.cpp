// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the cue sheet reader: any bytes either give a sheet whose tracks
// keep the promises of its declaration, or a message.
#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/common/CueSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  brivane::mism::CueSheet sheet;
  std::string why;
  if (!brivane::mism::parseCueSheet(text, "/nowhere", sheet, why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  if (sheet.tracks.empty()) __builtin_trap();
  int number = 0;
  for (const brivane::mism::CueTrack& t : sheet.tracks) {
    if (t.number <= number || t.number > 99) __builtin_trap();
    if (t.startSector < 0 || t.sectorBytes <= 0 || t.file.empty()) __builtin_trap();
    number = t.number;
  }
  return 0;
}
