// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the AVI module's settings block, as the host hands it back
// from a settings file that anyone may have edited.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/avi/AviModule.h"

namespace {

using brivane::avi::Compressor;
using brivane::avi::ModuleState;

// Two compressors whose handlers a block may name, so that restoring reaches
// the entry matching and the choice, not only the header checks.
ModuleState startState() {
  ModuleState s;
  for (uint32_t handler : {0x34504D46u, 0x47504A4Du}) {  // FMP4, MJPG
    Compressor c;
    c.handler = handler;
    c.description = "fuzz";
    c.accepted = brivane::avi::kAcceptsYv12;
    s.installed.push_back(c);
  }
  brivane::avi::chooseUncompressedVideo(s);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  ModuleState s = startState();
  const std::vector<uint8_t> before = brivane::avi::buildSettingsBlock(s);
  if (!brivane::avi::restoreSettingsBlock(s, data, static_cast<uint32_t>(size))) {
    // A refused block changes nothing.
    if (brivane::avi::buildSettingsBlock(s) != before) __builtin_trap();
    return 0;
  }
  // What was taken is usable: a sound format is a whole one whose rates can
  // divide, states fit their stored size, and the block stores back to the
  // same meaning.
  const auto& audio = s.chosenAudio;
  if (!audio.empty() &&
      (audio.size() < 18 || brivane::avi::formatRate(audio) == 0 ||
       brivane::avi::formatAvgBytes(audio) == 0 || brivane::avi::formatChannels(audio) == 0))
    __builtin_trap();
  for (const auto& c : s.installed)
    for (const auto& st : c.state)
      if (st.size() >= brivane::avi::kStateBytes) __builtin_trap();
  const std::vector<uint8_t> again = brivane::avi::buildSettingsBlock(s);
  ModuleState back = startState();
  if (!brivane::avi::restoreSettingsBlock(back, again.data(),
                                          static_cast<uint32_t>(again.size())) ||
      brivane::avi::buildSettingsBlock(back) != again)
    __builtin_trap();
  return 0;
}
