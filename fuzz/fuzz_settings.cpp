// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the parsers of profile files, the configuration block and settings files.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "settings/ConfigBlock.h"
#include "settings/Profile.h"
#include "settings/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A record that parses must store back to the same meaning.
  brivane::Profile profile;
  if (brivane::Profile::parse(data, size, profile)) {
    std::vector<uint8_t> again = profile.serialise();
    brivane::Profile back;
    if (!brivane::Profile::parse(again.data(), again.size(), back) || back.serialise() != again)
      __builtin_trap();
  }
  // The same bytes laid into a record of the right size: the name check runs
  // on every input.
  std::vector<uint8_t> sized(brivane::Profile::kStoredBytes, 0);
  std::memcpy(sized.data(), data, size < sized.size() ? size : sized.size());
  sized[0] = 0xB8;
  sized[1] = 0x0B;
  sized[2] = sized[3] = 0;
  if (brivane::Profile::parse(sized.data(), sized.size(), profile) &&
      profile.name.size() >= brivane::Profile::kNameBytes)
    __builtin_trap();

  brivane::ConfigBlock config;
  config.setDefaults("/fuzz/Outputs");
  if (config.load(data, size)) {
    if (config.audioOutputBase().size() >= brivane::ConfigBlock::kPathBytes ||
        config.videoOutputDirectory().size() >= brivane::ConfigBlock::kPathBytes)
      __builtin_trap();
  }

  std::vector<uint8_t> block;
  if (brivane::settings_file::parse(data, size, block) &&
      block.size() + brivane::settings_file::kHeaderBytes > size)
    __builtin_trap();
  return 0;
}
