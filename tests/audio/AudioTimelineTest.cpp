// SPDX-License-Identifier: GPL-2.0-or-later
// Placing decoded frames on the time line: rounding, the 250-frame and
// 1000-tick rules, split frames and the tail after the last window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioTimeline.h"

namespace brivane {
namespace {

constexpr int64_t kNone = -1;

// A frame whose "decode" writes its id into every sample, so that the test can
// read where each frame went.
AudioFrame frame(int id, int64_t stamp = kNone, int samples = 1152) {
  AudioFrame f;
  f.bytes = std::make_unique<uint8_t[]>(1);
  f.bytes[0] = static_cast<uint8_t>(id);
  f.sizeBytes = 1;
  f.hasStamp = stamp != kNone;
  f.stamp27MHz = stamp == kNone ? 0 : stamp;
  f.samples = samples;
  return f;
}

const AudioTimeline::Decode kMarker = [](const AudioFrame& f, int16_t* at) {
  for (int i = 0; i < 2 * f.samples; ++i) at[i] = f.bytes[0];
};

// Run-length text of the ids in a run of frames: "0x250 1x1152".
std::string runs(const std::vector<int16_t>& pcm, int64_t frames) {
  std::string out;
  int64_t i = 0;
  while (i < frames) {
    int64_t j = i;
    while (j < frames && pcm[2 * j] == pcm[2 * i]) ++j;
    out += (out.empty() ? "" : " ") + std::to_string(pcm[2 * i]) + "x" + std::to_string(j - i);
    i = j;
  }
  return out;
}

std::string ids(const FrameList& frames) {
  std::string out;
  for (const auto& f : frames) out += (out.empty() ? "" : " ") + std::to_string(f.bytes[0]);
  return out;
}

TEST(AudioTimeline, RoundsHalvesDown) {
  EXPECT_EQ(AudioTimeline::roundHalfDown(0.5), 0);
  EXPECT_EQ(AudioTimeline::roundHalfDown(0.51), 1);
  EXPECT_EQ(AudioTimeline::roundHalfDown(1.5), 1);
  EXPECT_EQ(AudioTimeline::roundHalfDown(1.49), 1);
  // 13500 ticks at 1000 Hz are exactly half a frame, 13770 are 0.51.
  EXPECT_EQ(AudioTimeline::ticksToFrames(13500, 1000), 0);
  EXPECT_EQ(AudioTimeline::ticksToFrames(13770, 1000), 1);
}

TEST(AudioTimeline, WindowsAreDueFromTheRunningTotal) {
  AudioTimeline t;
  t.reset(1000);
  // 0.5 frame is not due yet; the next half makes it 1; rounding never loses
  // or gains a frame over the whole run.
  EXPECT_EQ(t.advance(13500), 0);
  EXPECT_EQ(t.advance(13500), 1);
  EXPECT_EQ(t.advance(27000000), 1000);
  EXPECT_EQ(t.advance(-5000), 0);  // a window running backwards gives nothing
  EXPECT_EQ(t.framesEmitted(), 1001);
}

TEST(AudioTimeline, PlacesFramesByTheirStamps) {
  // At 48 kHz a frame is 562.5 ticks.
  struct Case {
    const char* why;
    int64_t start, end, n;
    std::vector<std::tuple<int, int64_t>> frames;  // id, stamp (-1 none)
    const char* expect;                            // the window, as runs of ids
    const char* left;                              // ids still listed
  } cases[] = {
      {"unstamped frames follow each other",
       0,
       27000000,
       2304,
       {{1, kNone}, {2, kNone}},
       "1x1152 2x1152",
       ""},
      {"a stamp 250 frames ahead is placed there, silence before",
       0,
       27000000,
       2000,
       {{1, 250 * 562.5}},
       "0x250 1x1152 0x598",
       ""},
      {"249 ahead goes right to the position",
       0,
       27000000,
       2000,
       {{1, 140063}},
       "1x1152 0x848",
       ""},
      {"a stamp behind the position goes to the position",
       0,
       27000000,
       3000,
       {{1, kNone}, {2, 100 * 562.5}},
       "1x1152 2x1152 0x696",
       ""},
      {"a frame stamped before the window is dropped",
       10000,
       27010000,
       2000,
       {{1, 5000}, {2, kNone}},
       "2x1152 0x848",
       ""},
      {"unless the position is within 1000 ticks of its stamp",
       10000,
       27010000,
       2000,
       {{1, 9001}, {2, kNone}},
       "1x1152 2x848",
       ""},
      {"a frame stamped after the window stays, unstamped ones behind it go now",
       0,
       27000000,
       2000,
       {{1, 28000000}, {2, kNone}},
       "2x1152 0x848",
       "1"},
      {"a frame that does not fit ends the window",
       0,
       27000000,
       1500,
       {{1, kNone}, {2, kNone}, {3, kNone}},
       "1x1152 2x348",
       "3"},
      {"a frame that does not fit is split even when its stamp is further on",
       0,
       27000000,
       1000,
       {{1, 500 * 562.5}, {2, kNone}},
       "1x1000",
       "2"},
      {"samples placed beyond the window are lost",
       0,
       27000000,
       1500,
       {{1, 500 * 562.5}, {2, kNone}},
       "0x500 1x1000",
       "2"},
  };
  for (const Case& c : cases) {
    AudioTimeline t;
    t.reset(48000);
    FrameList list;
    for (auto [id, stamp] : c.frames) list.push_back(frame(id, stamp));
    std::vector<int16_t> pcm(2 * c.n, 77);
    t.place(c.start, c.end, c.n, list, pcm.data(), kMarker);
    EXPECT_EQ(runs(pcm, c.n), c.expect) << c.why;
    EXPECT_EQ(ids(list), c.left) << c.why;
  }
}

TEST(AudioTimeline, SplitFrameOpensTheNextWindowBeforeAnyOther) {
  AudioTimeline t;
  t.reset(48000);
  FrameList list;
  list.push_back(frame(1));
  list.push_back(frame(2));
  std::vector<int16_t> pcm(2 * 3000);
  t.place(0, 1000, 1500, list, pcm.data(), kMarker);
  EXPECT_EQ(runs(pcm, 1500), "1x1152 2x348");
  list.push_back(frame(3, 1000));  // stamped at the window start: would go first
  t.place(1000, 2000, 3000, list, pcm.data(), kMarker);
  EXPECT_EQ(runs(pcm, 3000), "2x804 3x1152 0x1044");
  // A held tail longer than a short window fills it and keeps the rest.
  list.push_back(frame(4));
  list.push_back(frame(5));
  t.place(0, 1000, 1500, list, pcm.data(), kMarker);
  EXPECT_EQ(runs(pcm, 1500), "4x1152 5x348");
  t.place(0, 1000, 100, list, pcm.data(), kMarker);
  EXPECT_EQ(runs(pcm, 100), "5x100");
  t.place(0, 1000, 800, list, pcm.data(), kMarker);
  EXPECT_EQ(runs(pcm, 800), "5x704 0x96");
}

TEST(AudioTimeline, FlushDeliversTheTailAndEveryListedFrame) {
  AudioTimeline t;
  t.reset(48000);
  FrameList list;
  list.push_back(frame(1));
  list.push_back(frame(2, 99999999));  // stamped far after the last window
  list.push_back(frame(3));
  std::vector<int16_t> pcm(2 * 4000);
  t.place(0, 1000, 1000, list, pcm.data(), kMarker);
  EXPECT_EQ(runs(pcm, 1000), "1x1000");
  // Room for 2000 frames per call: the tail of 1, then 2, then part of 3.
  int64_t got = t.flush(list, pcm.data(), 2000, kMarker);
  EXPECT_EQ(runs(pcm, got), "1x152 2x1152 3x696");
  EXPECT_FALSE(t.drained(list));
  got = t.flush(list, pcm.data(), 2000, kMarker);
  EXPECT_EQ(runs(pcm, got), "3x456");
  EXPECT_TRUE(t.drained(list));
  EXPECT_EQ(t.flush(list, pcm.data(), 2000, kMarker), 0);
}

}  // namespace
}  // namespace brivane
