// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the AVI output module: the compressors and audio formats of
// the machine, the user's choice and its settings block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/avi/CodecCatalog.h"

namespace brivane::avi {

constexpr uint32_t kSettingsMagic = 0x00106600;

struct ModuleState {
  std::vector<Compressor> installed;
  // The compressors usable at usableWidth x usableHeight (accepted set not
  // empty); built on first need, since testing a size opens every encoder.
  std::vector<Compressor> usable;
  uint32_t usableWidth = 640, usableHeight = 480;
  bool usableBuilt = false;

  // Handler 0 with accepted set 5: uncompressed. chosenSet false: no choice
  // made or restored yet.
  Compressor chosen;
  bool chosenSet = false;

  std::vector<AudioDriver> audio;
  std::vector<uint8_t> chosenAudio;  // empty: uncompressed PCM
  uint32_t chosenDriver = 0;

  std::string videoName = "Uncompressed";
  std::string audioName = "Uncompressed";
  std::vector<uint8_t> settingsBlock;  // the answer of the last sub-query 2
};

// The compressor with that handler in a list, or null.
const Compressor* findByHandler(const std::vector<Compressor>& list, uint32_t handler);
// The names the queries answer, from the choice.
void refreshNames(ModuleState& state);

// Rebuilds the usable list for a frame size.
void buildUsable(ModuleState& state, uint32_t width, uint32_t height);
// The audio list for 44100 Hz and 48000 Hz stereo 16-bit.
void buildDefaultAudio(ModuleState& state);
void chooseUncompressedVideo(ModuleState& state);

// The settings block of the current choice.
std::vector<uint8_t> buildSettingsBlock(const ModuleState& state);
// Restores a block; false (nothing changed) when it is not one of ours or
// any length in it runs past its end.
bool restoreSettingsBlock(ModuleState& state, const uint8_t* data, uint32_t size);

// The options dialog over the module's lists. True when the user pressed OK
// (the choice is then applied); false when cancelled or when no window can
// be shown (no Qt application runs in the process). The configurations
// changed with "Configure" are kept either way.
bool runOptionsDialog(ModuleState& state);

}  // namespace brivane::avi
