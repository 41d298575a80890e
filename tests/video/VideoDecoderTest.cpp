// SPDX-License-Identifier: GPL-2.0-or-later
// The decoder object on real streams: frames match ffmpeg's decode, random access, steps, set-up
// failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/TestPaths.h"
#include "tests/video/VideoFixtures.h"

namespace brivane::test {
namespace {

// Mean luma PSNR of the decoded frames against ffmpeg's reference decode.
void expectMatchesFfmpeg(const char* name, int32_t idctIndex) {
  std::string path = videoFixture(name);
  ASSERT_FALSE(path.empty());
  auto d = openDecoder(path, true, idctIndex);
  ASSERT_TRUE(d);
  auto frames = decodeAllFrames(*d);
  auto ref = referenceDecode(path, std::string(name));
  ASSERT_FALSE(frames.empty());
  size_t bytes = frames[0].data.size();
  ASSERT_GT(ref.size(), 0u);
  // The committed references hold the first frames only.
  size_t n = ref.size() / bytes;
  EXPECT_GE(frames.size(), n);
  n = std::min(n, frames.size());
  double total = 0;
  for (size_t i = 0; i < n; ++i) total += lumaPsnr(frames[i], ref.data() + i * bytes);
  EXPECT_GE(total / static_cast<double>(n), 50.0);
  EXPECT_EQ(d->decoder->sliceFaults(), 0u);
}

TEST(VideoDecoder, FramesMatchFfmpegDecode) {
  // Progressive and top-field-first material: whole frames, compared on luma.
  const char* names[] = {
      "mpeg1.m1v",                 // MPEG-1 elementary stream
      "mpeg2-progressive.m2v",     // MPEG-2 progressive, frame pictures
      "mpeg2-interlaced-tff.m2v",  // field prediction, field DCT, alternate scan
      "mpeg1-vcd.mpg",             // MPEG-1 program stream with audio packets between
      "mpeg2-ps.mpg",              // MPEG-2 program stream
      "mpeg2-fields.m2v",  // field pictures decoded as pairs, second field predicting from the
                           // first
      "dvd-two-ac3.vob",   // DVD: navigation and AC-3 packets between the video
      "mp2-mono-32k.mpg",  // 176x144 MPEG-1
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    expectMatchesFfmpeg(name, 0);
  }
}

TEST(VideoDecoder, EveryTransformTheModulesOfferMatchesFfmpegDecode) {
  // The host may pick any of them as the fastest on the user's machine.
  auto probe = openDecoder(videoFixture("mpeg2-progressive.m2v"), false);
  ASSERT_TRUE(probe);
  const int32_t count = probe->decoder->idctHost().count();
  probe.reset();
#if defined(__SSE2__)
  EXPECT_GE(count, 3);  // the plain transform and the two SSE2 ones
#else
  EXPECT_GE(count, 1);
#endif
  for (int32_t index = 0; index < count; ++index) {
    for (const char* name : {"mpeg1.m1v", "mpeg2-interlaced-tff.m2v", "dvd-two-ac3.vob"}) {
      SCOPED_TRACE(std::string(name) + " with transform " + std::to_string(index));
      expectMatchesFfmpeg(name, index);
    }
  }
}

TEST(VideoDecoder, DPictureStreamGivesEveryPicture) {
  // D pictures need no reference and are shown as decoded; no encoder writes
  // them and ffmpeg refuses them, so the reference is mpeg2dec's decode.
  const char* name = "mpeg1-dpictures.m1v";
  auto d = openDecoder(videoFixture(name));
  ASSERT_TRUE(d);
  auto frames = decodeAllFrames(*d);
  auto ref = referenceDecode(videoFixture(name), name);
  ASSERT_EQ(frames.size(), 10u);
  const size_t bytes = frames[0].data.size();
  ASSERT_EQ(ref.size(), 10 * bytes);
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_TRUE(std::equal(frames[i].data.begin(), frames[i].data.end(), ref.begin() + i * bytes))
        << "frame " << i;
}

TEST(VideoDecoder, SizeChangeKeepsTheLastPictureOfTheFirstSequence) {
  // 6 pictures at 96x64 run straight into 6 at 64x48 (no sequence end
  // between); each part is compared with its own decode, the smaller
  // pictures in the top left corner of the frames, which keep the first size.
  std::string path = videoFixture("mpeg2-size-change.m2v");
  auto d = openDecoder(path);
  ASSERT_TRUE(d);
  std::vector<YuvFrame> frames;
  FrameBuffer* f = nullptr;
  while (frames.size() < 20 && d->decoder->getFrame(f)) {
    frames.push_back(toYuv(*f, 96, 64));
    f->release();
  }
  ASSERT_EQ(frames.size(), 12u);
  struct Part {
    const char* ref;
    int width, height;
    size_t first;
  } parts[] = {{"ref/mpeg2-size-change.m2v.a.yuv", 96, 64, 0},
               {"ref/mpeg2-size-change.m2v.b.yuv", 64, 48, 6}};
  for (const Part& part : parts) {
    auto ref = readFile(fixtureDir() + part.ref);
    const size_t bytes = static_cast<size_t>(part.width) * part.height * 3 / 2;
    ASSERT_EQ(ref.size(), 6 * bytes) << part.ref;
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(std::string(part.ref) + " frame " + std::to_string(i));
      const YuvFrame& whole = frames[part.first + i];
      YuvFrame luma{part.width, part.height, {}};
      for (int y = 0; y < part.height; ++y)
        luma.data.insert(luma.data.end(), whole.data.begin() + y * 96,
                         whole.data.begin() + y * 96 + part.width);
      EXPECT_GE(lumaPsnr(luma, ref.data() + i * bytes), 50.0);
    }
  }
}

// The player's thread asks tell() while the video thread decodes, seeks
// and steps back (which moves the cursor byte by byte); ThreadSanitizer
// reported the offset in the packet in hand changing outside the lock.
TEST(VideoDecoder, TellFromAnotherThreadWhileDecodingIsSafe) {
  std::string path = videoFixture("mpeg2-ps.mpg");
  ASSERT_FALSE(path.empty());
  auto d = openDecoder(path);
  ASSERT_TRUE(d);
  const int64_t length = static_cast<int64_t>(readFile(path).size());
  std::atomic<bool> done{false};
  std::atomic<bool> outside{false};
  std::thread player([&] {
    while (!done.load()) {
      const int64_t at = d->decoder->tell();
      if (at < 0 || at > length) outside = true;
    }
  });
  FrameBuffer* f = nullptr;
  for (int i = 0; i < 4 && d->decoder->getFrame(f); ++i) f->release();
  const video::PictureStore* p = nullptr;
  for (int i = 0; i < 3; ++i) d->decoder->stepBack(p);
  d->decoder->stepKeyForward(p);
  d->decoder->seekPosition(length / 2);
  d->decoder->stepForward(p);
  d->decoder->stepKeyBack(p);
  done = true;
  player.join();
  EXPECT_FALSE(outside.load()) << "tell() gave a position outside the file";
}

}  // namespace
}  // namespace brivane::test
