// SPDX-License-Identifier: GPL-2.0-or-later
// The WAV writer against its file layout and against real readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/WavWriter.h"
#include "tests/rip/RipTestTools.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

using test::le32;
using test::readFileBytes;

TEST(WavWriter, EmptyFileHeaderThenFinalFormatOnClose) {
  std::string path = test::freshTempDir("wav") + "/empty.wav";
  WavWriter w;
  ASSERT_TRUE(w.open(path));
  auto provisional = readFileBytes(path);
  ASSERT_EQ(provisional.size(), 44u);
  // A fresh writer has all format fields zero: the provisional header says so.
  EXPECT_EQ(le32(provisional, 24), 0u);
  EXPECT_EQ(le32(provisional, 4), 36u);
  w.setStereo16(44100);
  ASSERT_TRUE(w.close());
  auto b = readFileBytes(path);
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 4), 36u);
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le32(b, 20), 1u | (2u << 16));  // PCM, 2 channels
  EXPECT_EQ(le32(b, 24), 44100u);
  EXPECT_EQ(le32(b, 28), 176400u);
  EXPECT_EQ(le32(b, 32), 4u | (16u << 16));  // block 4, 16 bits
  EXPECT_EQ(le32(b, 40), 0u);
  EXPECT_TRUE(w.close());  // closing twice is harmless
}

TEST(WavWriter, TenBlocksReadBackByFfprobeAndSox) {
  struct Case {
    uint32_t rateHz;
  } cases[] = {{48000}, {44100}, {22050}, {11025}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rateHz);
    std::string path = test::freshTempDir("wav") + "/ten.wav";
    WavWriter w;
    w.setStereo16(c.rateHz);
    ASSERT_TRUE(w.open(path));
    std::vector<int16_t> all;
    for (int i = 0; i < 10; ++i) {
      auto block = test::tone(6144, c.rateHz, 6144u * i);
      ASSERT_TRUE(w.write(block.data(), block.size() * 2));
      all.insert(all.end(), block.begin(), block.end());
    }
    ASSERT_TRUE(w.close());
    auto b = readFileBytes(path);
    ASSERT_EQ(b.size(), 44u + 245760u);
    EXPECT_EQ(le32(b, 4), 245796u);
    EXPECT_EQ(le32(b, 40), 245760u);
    EXPECT_EQ(std::memcmp(b.data() + 44, all.data(), 245760), 0);
    auto info = test::probeAudio(path);
    EXPECT_EQ(info["codec_name"], "pcm_s16le");
    EXPECT_EQ(info["sample_rate"], std::to_string(c.rateHz));
    EXPECT_EQ(info["channels"], "2");
    EXPECT_NEAR(std::stod(info["duration"]), 61440.0 / c.rateHz, 1.0 / c.rateHz);
    EXPECT_EQ(test::runCommand("soxi -s " + test::quoted(path)), "61440\n");
  }
}

TEST(WavWriter, ReopenKeepsFormatAndRestartsSizes) {
  std::string dir = test::freshTempDir("wav");
  WavWriter w;
  w.setStereo16(22050);
  ASSERT_TRUE(w.open(dir + "/a0.wav"));
  auto block = test::tone(6144, 22050);
  ASSERT_TRUE(w.write(block.data(), 24576));
  ASSERT_TRUE(w.open(dir + "/a1.wav"));  // closes a0.wav as close() would
  EXPECT_EQ(w.dataBytes(), 0u);
  ASSERT_TRUE(w.close());
  auto a0 = readFileBytes(dir + "/a0.wav"), a1 = readFileBytes(dir + "/a1.wav");
  EXPECT_EQ(le32(a0, 40), 24576u);
  EXPECT_EQ(a1.size(), 44u);
  EXPECT_EQ(le32(a1, 24), 22050u);  // written at open with the kept format
  EXPECT_EQ(le32(a1, 40), 0u);
}

TEST(WavWriter, UncreatableFileIsReportedWith299) {
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  WavWriter w;
  std::string path = test::freshTempDir("wav") + "/no/such/folder/x.wav";
  EXPECT_FALSE(w.open(path));
  EXPECT_FALSE(w.isOpen());
  EXPECT_EQ(sink.joined(),
            "warning: Couldn't create output file " + path +
                ", please select output folder afresh! (No such file or directory)\n");
}

// A full disk: the failed block is refused, nothing of it stays in the file,
// and the header rewritten on close describes exactly the blocks on disk.
TEST(WavWriter, FullDiskLeavesAValidFileOfWholeBlocks) {
  std::string path = test::freshTempDir("wav") + "/full.wav";
  const uint64_t limit = 44 + 24576 * 3 + 1000;  // room for 3 blocks and a bit
  int blocksWritten = test::runWithFileSizeLimit(limit, [&] {
    WavWriter w;
    w.setStereo16(48000);
    if (!w.open(path)) return 90;
    auto block = test::tone(6144, 48000);
    int n = 0;
    while (n < 10 && w.write(block.data(), 24576)) ++n;
    if (w.dataBytes() != 24576u * n || w.lastError().empty()) return 91;
    return w.close() ? n : 92;
  });
  ASSERT_EQ(blocksWritten, 3);
  auto b = readFileBytes(path);
  EXPECT_EQ(b.size(), 44u + 3 * 24576u);
  EXPECT_EQ(le32(b, 40), 3 * 24576u);
  EXPECT_EQ(le32(b, 4), 3 * 24576u + 36);
  EXPECT_EQ(test::runCommand("soxi -s " + test::quoted(path)), std::to_string(3 * 6144) + "\n");
}

TEST(WavWriter, RefusesSamplesItsHeaderCannotCount) {
  EXPECT_EQ(WavWriter::kMaxDataBytes + 36, 0xFFFFFFFFull);
  std::string path = test::freshTempDir("wav") + "/limit.wav";
  WavWriter w(24576 * 2);  // a small ceiling stands in for the 4 GiB one
  w.setStereo16(48000);
  ASSERT_TRUE(w.open(path));
  auto block = test::tone(6144, 48000);
  EXPECT_TRUE(w.write(block.data(), 24576));
  EXPECT_TRUE(w.write(block.data(), 24576));
  EXPECT_FALSE(w.write(block.data(), 4));
  EXPECT_EQ(w.dataBytes(), 2 * 24576u);
  ASSERT_TRUE(w.close());
  EXPECT_EQ(readFileBytes(path).size(), 44u + 2 * 24576u);
}

// While a rip runs, the sizes on disk follow the samples at least every second
// of sound and never count samples that are not there yet: a process killed
// outright leaves a file that plays.
TEST(WavWriter, HeaderFollowsTheSamplesEverySecond) {
  std::string path = test::freshTempDir("wav") + "/live.wav";
  WavWriter w;
  w.setStereo16(48000);
  ASSERT_TRUE(w.open(path));
  auto opened = readFileBytes(path);
  EXPECT_EQ(le32(opened, 24), 48000u);  // the format is there from the start
  auto block = test::tone(6144, 48000);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(w.write(block.data(), 24576));
    auto b = readFileBytes(path);
    const uint64_t onDisk = b.size() - 44;
    EXPECT_LE(le32(b, 40), onDisk) << i;
    EXPECT_LT(onDisk - le32(b, 40), 192000u) << i;
    EXPECT_EQ(le32(b, 4), le32(b, 40) + 36) << i;
  }
  ASSERT_TRUE(w.close());
}

// An existing file is refused, or replaced only once the new one is complete;
// a link is replaced, never its target.
TEST(WavWriter, ReplacesAnExistingFileOnlyWhenComplete) {
  std::string dir = test::freshTempDir("wav-replace");
  auto text = [](const std::string& p) {
    auto b = readFileBytes(p);
    return std::string(b.begin(), b.end());
  };
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    std::string path = dir + "/song0.wav", target = dir + "/target";
    std::filesystem::remove(path);
    std::ofstream(link ? target : path) << "old";
    if (link) std::filesystem::create_symlink(target, path);
    test::RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    WavWriter w;
    w.setStereo16(48000);
    EXPECT_FALSE(w.open(path));  // refused by default
    EXPECT_NE(sink.joined().find("(File exists)"), std::string::npos) << sink.joined();
    ASSERT_TRUE(w.open(path, ExistingFile::Replace));
    EXPECT_TRUE(w.replacing());
    auto block = test::tone(6144, 48000);
    ASSERT_TRUE(w.write(block.data(), 24576));
    EXPECT_EQ(text(path), "old");  // still there while the new one is written
    w.abandon();                   // a cancelled job
    EXPECT_EQ(text(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), link ? 2 : 1);
    ASSERT_TRUE(w.open(path, ExistingFile::Replace));
    ASSERT_TRUE(w.write(block.data(), 24576));
    ASSERT_TRUE(w.close());
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readFileBytes(path).size(), 44u + 24576u);
    if (link) {
      EXPECT_EQ(text(target), "old");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), link ? 2 : 1);
    std::filesystem::remove(target);
  }
}

// A pipe cannot be rewound: its header says the length is unknown, as other
// programs writing WAV to a pipe do, and readers take it.
TEST(WavWriter, AStreamGetsAHeaderOfUnknownLength) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string path = "/proc/self/fd/" + std::to_string(fds[1]);  // a link to the pipe
  WavWriter w;
  w.setStereo16(44100);
  ASSERT_TRUE(w.open(path));
  EXPECT_FALSE(w.replacing());
  auto block = test::tone(1024, 44100);
  ASSERT_TRUE(w.write(block.data(), 4096));
  ASSERT_TRUE(w.close());
  ::close(fds[1]);
  std::vector<unsigned char> b(44 + 4096 + 1);
  ssize_t n = 0, got = 0;
  while ((n = ::read(fds[0], b.data() + got, b.size() - got)) > 0) got += n;
  ::close(fds[0]);
  ASSERT_EQ(got, 44 + 4096);
  EXPECT_EQ(le32(b, 4), 0xFFFFFFFFu);
  EXPECT_EQ(le32(b, 24), 44100u);
  EXPECT_EQ(le32(b, 40), 0xFFFFFFFFu);
  EXPECT_EQ(std::memcmp(b.data() + 44, block.data(), 4096), 0);
}

}  // namespace
}  // namespace brivane
