// SPDX-License-Identifier: GPL-2.0-or-later
// What the command line asks of the AVI output module besides the output
// module interface: the machine's compressors and audio formats as a list,
// and the settings block of a choice made by name. The command line looks
// this entry up in the module it loads, so libavcodec and the hundred
// libraries behind it load with an AVI job only, not with every command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace brivane::avi {

struct CliChoice {
  std::string vcodec = "none";  // none: uncompressed
  int vbitrateK = 0;            // 0: the encoder's own rate
  std::string acodec = "pcm";   // pcm: uncompressed
  int abitrateK = 0;            // 0: 128 kbit/s
  uint32_t soundRate = 0;       // 0: no sound
};

// Both sides are built from this header together; size tells a module of
// another build apart.
struct CliEntry {
  uint32_t size;
  // Prints the compressors and audio formats, a line each, as
  // --list-codecs shows them.
  void (*listCodecs)(std::FILE* out);
  // The settings block of the choice; empty, with *why set, when the
  // machine has no such compressor or format.
  std::vector<uint8_t> (*settingsOf)(const CliChoice& choice, bool* compressed, std::string* why);
};

inline constexpr char kCliEntrySymbol[] = "brivane_avi_cli_entry";
using CliEntryFunction = const CliEntry* (*)();

}  // namespace brivane::avi
