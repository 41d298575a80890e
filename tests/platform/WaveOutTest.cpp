// SPDX-License-Identifier: GPL-2.0-or-later
// The sound device: format checks, the null device's real-time ring, and the
// ALSA back end against ALSA's own "null" PCM (no sound card needed).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/WaveOut.h"

namespace brivane::platform {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST(WaveOut, OpenTakesOnlyWholeRingBuffersPerWrite) {
  struct Row {
    WaveOutFormat format;
    bool ok;
    const char* why;
  };
  const Row rows[] = {
      {{2, 48000, 32768}, true, "the player's format"},
      {{2, 44100, 16384}, true, "one buffer per write"},
      {{2, 48000, 20000}, false, "not a multiple of 16384"},
      {{2, 48000, 0}, false, "nothing to write"},
      {{0, 48000, 32768}, false, "no channels"},
      {{2, 0, 32768}, false, "no rate"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto device = makeNullWaveOut();
    EXPECT_EQ(device->open(row.format), row.ok);
    if (!row.ok) {
      EXPECT_FALSE(device->error().empty());
    }
  }
}

TEST(WaveOut, NullDeviceQueuesTheRingAtOnceThenKeepsRealTime) {
  auto device = makeNullWaveOut();
  // 480 kHz stereo: 1.92 MB a second, so the 327680-byte ring is 171 ms and
  // the test stays short.
  const WaveOutFormat format{2, 480000, 32768};
  ASSERT_TRUE(device->open(format));
  std::vector<uint8_t> block(format.bytesPerWrite);
  EXPECT_EQ(device->queuedMilliseconds(), 0);

  Clock::time_point start = Clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(device->write(block.data()));
  EXPECT_LT(secondsSince(start), 0.1) << "a free ring never blocks";
  EXPECT_GT(device->queuedMilliseconds(), 140);
  EXPECT_LE(device->queuedMilliseconds(), 171);

  // Twenty more blocks must wait for the ring: 20 x 17 ms.
  start = Clock::now();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(device->write(block.data()));
  EXPECT_GT(secondsSince(start), 0.3);

  // Reset drops everything: the next writes do not wait.
  device->reset();
  EXPECT_EQ(device->queuedMilliseconds(), 0);
  start = Clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(device->write(block.data()));
  EXPECT_LT(secondsSince(start), 0.1);
  device->close();
  EXPECT_FALSE(device->write(block.data())) << "closed";
  EXPECT_STREQ(device->backendName(), "null");
}

TEST(WaveOut, QueuedMillisecondsOfFourBuffersAt48kHz) {
  auto device = makeNullWaveOut();
  ASSERT_TRUE(device->open({2, 48000, 65536}));
  std::vector<uint8_t> block(65536);
  ASSERT_TRUE(device->write(block.data()));
  // 65536 x 1000 / 192000 = 341, less the little time the test took.
  EXPECT_LE(device->queuedMilliseconds(), 341);
  EXPECT_GE(device->queuedMilliseconds(), 300);
}

TEST(WaveOut, NullDeviceCountsTheTimesTheWriterFellBehind) {
  auto device = makeNullWaveOut();
  ASSERT_TRUE(device->open({2, 480000, 16384}));
  std::vector<uint8_t> block(16384);
  ASSERT_TRUE(device->write(block.data()));
  // Falling behind the device's real-time clock is the case under test, so
  // these pauses are real: 16384 bytes last 8.5 ms, the writer comes 30 ms on.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(device->write(block.data()));
  EXPECT_EQ(device->underruns(), 1u);
  device->reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(device->write(block.data()));
  EXPECT_EQ(device->underruns(), 1u) << "after a reset the sound starts afresh";
}

TEST(WaveOut, AlsaBackEndOnAlsasNullPcm) {
  auto device = makeAlsaWaveOut("null");
  const WaveOutFormat format{2, 48000, 32768};
  if (!device->open(format)) GTEST_SKIP() << "ALSA's null PCM is not there: " << device->error();
  EXPECT_STREQ(device->backendName(), "alsa");
  std::vector<uint8_t> block(format.bytesPerWrite);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(device->write(block.data()));
  EXPECT_GE(device->queuedMilliseconds(), 0);
  device->reset();
  EXPECT_EQ(device->queuedMilliseconds(), 0) << "reset drops what was queued";
  EXPECT_TRUE(device->write(block.data())) << "and the sound starts again";
  device->close();
  device->close();  // twice is harmless
  EXPECT_FALSE(device->write(block.data()));
  EXPECT_FALSE(device->open({2, 48000, 20000})) << "the ring's format rule holds for ALSA too";
}

TEST(WaveOut, AlsaNamesTheDeviceItCannotOpen) {
  auto device = makeAlsaWaveOut("brivane_no_such_device");
  EXPECT_FALSE(device->open({2, 48000, 32768}));
  EXPECT_NE(device->error().find("brivane_no_such_device"), std::string::npos) << device->error();
}

}  // namespace
}  // namespace brivane::platform
