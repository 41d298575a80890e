// SPDX-License-Identifier: GPL-2.0-or-later
// The AVI module's settings block: what it keeps, and blocks whose lengths
// or values cannot be trusted.
#include <gtest/gtest.h>

#include <cstring>

#include "plugins/avi/AVIOutputFile.h"
#include "plugins/avi/AviModule.h"

namespace brivane::avi {
namespace {

// Two installed compressors, only the first with a description, and one audio driver with id 77
// offering a single 48000 Hz stereo format.
ModuleState twoCompressors() {
  ModuleState s;
  Compressor a, b;
  a.handler = fourcc("FMP4");
  a.encoderName = "mpeg4";
  a.description = "MPEG-4 part 2";
  b.handler = fourcc("H264");
  b.encoderName = "libx264";
  s.installed = {a, b};
  s.audio = {AudioDriver{
      77, "libmp3lame", "mp3", "MP3 encoder", {{encodedFormat(0x55, 48000, 2, 128000), "l"}}}};
  return s;
}

// Writes v in host byte order over the four bytes at offset at; the vector must already hold them.
void setWord(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

TEST(AviSettings, KeepsTheChoiceAndEveryCompressorsOptions) {
  ModuleState s = twoCompressors();
  s.chosen = s.installed[0];
  s.chosenSet = true;
  s.installed[0].state[0] = "b=800k";
  s.installed[1].state[2] = "preset=fast";
  s.chosenAudio = s.audio[0].formats[0].bytes;
  s.chosenDriver = 77;
  const auto block = buildSettingsBlock(s);

  // A fresh state stands in for a later run, and the display names come back from the restored
  // choice.
  ModuleState back = twoCompressors();
  ASSERT_TRUE(restoreSettingsBlock(back, block.data(), static_cast<uint32_t>(block.size())));
  EXPECT_EQ(back.chosen.handler, s.installed[0].handler);
  EXPECT_EQ(back.installed[0].state[0], "b=800k");
  EXPECT_EQ(back.installed[1].state[2], "preset=fast");
  EXPECT_EQ(back.chosenAudio, s.chosenAudio);
  EXPECT_EQ(back.videoName, "MPEG-4 part 2");
  EXPECT_EQ(back.audioName, "MP3 encoder");
}

TEST(AviSettings, UntrustworthyBlocksChangeNothing) {
  ModuleState s = twoCompressors();
  s.chosen = s.installed[1];
  s.chosenSet = true;
  s.chosenAudio = s.audio[0].formats[0].bytes;
  const auto good = buildSettingsBlock(s);
  const size_t formatSize = s.chosenAudio.size();
  // Block layout as these offsets use it: magic at 0, total size at 4, audio format length at 16,
  // format bytes from 20, then the compressor count. Each compressor entry follows with its state
  // size 4 bytes in.
  const size_t countAt = 20 + formatSize;
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  auto with = [&](size_t at, uint32_t v) {
    auto b = good;
    setWord(b, at, v);
    return b;
  };
  auto cut = [&](size_t n) {
    return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
  };
  // Rewrites the total size to match the cut, so only the inner lengths can reveal that the block
  // is short.
  auto cutKeepingTotal = [&](size_t n) {
    auto b = cut(n);
    setWord(b, 4, static_cast<uint32_t>(n));
    return b;
  };
  const Case cases[] = {
      {"another magic", with(0, 0x00106601)},
      {"total size is not the size given", with(4, static_cast<uint32_t>(good.size() + 1))},
      {"audio format length past the end", with(16, 0xFFFFFFF0)},
      {"more compressors than the block holds", with(countAt, 1000)},
      {"state size past the end", with(countAt + 8, 0x7FFFFFFF)},
      {"cut inside the last state", cutKeepingTotal(good.size() - 10)},
      {"shorter than its header", cutKeepingTotal(10)},
  };
  // Each refused block must leave the target unchanged: no choice, the earlier state kept and no
  // audio format, so a restore applies all of the block or none of it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleState t = twoCompressors();
    t.installed[0].state[0] = "kept";
    EXPECT_FALSE(restoreSettingsBlock(t, c.block.data(), static_cast<uint32_t>(c.block.size())));
    EXPECT_FALSE(t.chosenSet);
    EXPECT_EQ(t.installed[0].state[0], "kept");
    EXPECT_TRUE(t.chosenAudio.empty());
  }
}

TEST(AviSettings, ValuesThatCannotBeUsedFallBackToDefaults) {
  ModuleState s = twoCompressors();
  s.chosenSet = true;
  s.chosen = s.installed[0];
  s.chosenAudio = encodedFormat(0x55, 0, 2, 128000);  // a rate of 0
  s.installed[0].state[0] = std::string(600, 'x');    // longer than a state holds
  auto block = buildSettingsBlock(s);
  ModuleState back = twoCompressors();
  ASSERT_TRUE(restoreSettingsBlock(back, block.data(), static_cast<uint32_t>(block.size())));
  // The rate-0 format is dropped, and the audio name falls back to Uncompressed.
  EXPECT_TRUE(back.chosenAudio.empty());
  EXPECT_EQ(back.audioName, "Uncompressed");
  // A 600-byte state comes back cut to kStateBytes - 1 bytes.
  EXPECT_EQ(back.installed[0].state[0].size(), kStateBytes - 1);

  // A stored state of another size (another build's encoder) is skipped;
  // the choice still comes back.
  ModuleState other = twoCompressors();
  other.chosen = other.installed[1];
  other.chosenSet = true;
  block = buildSettingsBlock(other);
  // The first compressor entry sits 4 bytes after the count, because this block holds no audio
  // format.
  const size_t firstEntry = 20 + 4;
  setWord(block, firstEntry + 4, 100);  // first compressor's state size, now 100 ...
  // Keeps 300 bytes of state data, three states of the declared 100 bytes, then fixes the total so
  // the block stays self-consistent.
  block.erase(block.begin() + static_cast<ptrdiff_t>(firstEntry + 8 + 300),
              block.begin() + static_cast<ptrdiff_t>(firstEntry + 8 + 3 * kStateBytes));
  setWord(block, 4, static_cast<uint32_t>(block.size()));
  ModuleState t = twoCompressors();
  t.installed[0].state[0] = "default";
  ASSERT_TRUE(restoreSettingsBlock(t, block.data(), static_cast<uint32_t>(block.size())));
  EXPECT_EQ(t.installed[0].state[0], "default");
  EXPECT_EQ(t.chosen.handler, other.installed[1].handler);
}

}  // namespace
}  // namespace brivane::avi
