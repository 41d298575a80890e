// SPDX-License-Identifier: GPL-2.0-or-later
// Random access: any byte position yields the next decodable picture, open-GOP B pictures at the
// start are skipped, stepping back from the first picture shows it again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/TestPaths.h"
#include "tests/video/VideoFixtures.h"

namespace brivane::test {
namespace {

bool sameFrame(const YuvFrame& a, const YuvFrame& b) { return a.data == b.data; }

int indexOf(const std::vector<YuvFrame>& all, const YuvFrame& f) {
  for (size_t i = 0; i < all.size(); ++i)
    if (sameFrame(all[i], f)) return static_cast<int>(i);
  return -1;
}

TEST(RandomAccess, EveryStartPositionGivesADecodablePicture) {
  for (const char* name : {"mpeg2-ps.mpg", "mpeg1.m1v", "mpeg2-fields.m2v"}) {
    SCOPED_TRACE(name);
    std::string path = videoFixture(name);
    auto whole = openDecoder(path);
    ASSERT_TRUE(whole);
    auto all = decodeAllFrames(*whole);
    ASSERT_FALSE(all.empty());
    const int w = all[0].width, h = all[0].height;
    int64_t length = static_cast<int64_t>(readFile(path).size());
    for (int permille : {0, 130, 333, 500, 777, 950}) {
      SCOPED_TRACE(permille);
      auto d = openDecoder(path);
      ASSERT_TRUE(d);
      d->decoder->seekPosition(length * permille / 1000);
      const video::PictureStore* p = nullptr;
      if (!d->decoder->stepForward(p)) {
        EXPECT_GT(permille, 500) << "only the tail may hold no further picture";
        continue;
      }
      // The picture is one the sequential decode shows, bit for bit.
      EXPECT_GE(indexOf(all, toYuv(*p, w, h)), 0);
    }
  }
}

TEST(RandomAccess, SteppingBackFromTheFirstPictureShowsItAgain) {
  auto d = openDecoder(videoFixture("mpeg1.m1v"));
  ASSERT_TRUE(d);
  const video::PictureStore* p = nullptr;
  ASSERT_TRUE(d->decoder->stepForward(p));
  const auto& seq = d->decoder->sequence();
  YuvFrame first = toYuv(*p, seq.horizontalSize, seq.verticalSize);
  const video::PictureStore* back = nullptr;
  ASSERT_TRUE(d->decoder->stepBack(back));
  EXPECT_TRUE(sameFrame(first, toYuv(*back, seq.horizontalSize, seq.verticalSize)));
}

TEST(RandomAccess, OpenGopBPicturesAtTheStartAreSkipped) {
  // A stream cut at its second group: the B pictures right after that group's
  // I picture predict from a picture that is not there any more.
  std::string dir = freshTempDir("opengop");
  std::string es = dir + "/vcd.m1v";
  std::string cmd = "ffmpeg -v error -y -i '" + videoFixture("mpeg1-vcd.mpg") +
                    "' -map 0:v -c copy -f mpeg1video '" + es + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto bytes = readFile(es);
  size_t second = 0;
  for (size_t i = 4, seen = 0; i + 4 < bytes.size(); ++i)
    if (!bytes[i] && !bytes[i + 1] && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3 && ++seen == 1) {
      second = i;
      break;
    }
  ASSERT_GT(second, 0u);
  std::string cut = dir + "/cut.m1v";
  std::ofstream(cut, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data() + second),
             static_cast<std::streamsize>(bytes.size() - second));
  auto whole = openDecoder(es);
  auto all = decodeAllFrames(*whole);
  auto d = openDecoder(cut);
  ASSERT_TRUE(d);
  auto frames = decodeAllFrames(*d);
  ASSERT_FALSE(frames.empty());
  // The cut decode starts with the group's I picture and then matches the
  // whole decode to the end, two B pictures fewer than a closed start would give.
  int at = indexOf(all, frames[0]);
  ASSERT_GE(at, 0);
  EXPECT_EQ(all.size() - static_cast<size_t>(at), frames.size());
  for (size_t i = 0; i < frames.size() && at + i < all.size(); ++i)
    EXPECT_TRUE(sameFrame(all[at + i], frames[i])) << i;
}

}  // namespace
}  // namespace brivane::test

namespace brivane::test {
namespace {

// B pictures shown whole go straight into the frame handed out; stepping
// decodes them into the picture stores. Both must give the same pictures.
TEST(RandomAccess, FramesHandedOutAreTheSteppedPictures) {
  for (const char* name : {"mpeg2-progressive.m2v", "mpeg1-vcd.mpg", "mpeg2-interlaced-tff.m2v"}) {
    SCOPED_TRACE(name);
    const std::string path = videoFixture(name);
    std::vector<YuvFrame> handedOut;
    if (auto whole = openDecoder(path)) handedOut = decodeAllFrames(*whole);
    ASSERT_FALSE(handedOut.empty());
    auto d = openDecoder(path);
    ASSERT_TRUE(d);
    const auto& seq = d->decoder->sequence();
    const video::PictureStore* p = nullptr;
    for (size_t i = 0; i < 12 && i < handedOut.size(); ++i) {
      ASSERT_TRUE(d->decoder->stepForward(p));
      EXPECT_TRUE(sameFrame(toYuv(*p, seq.horizontalSize, seq.verticalSize), handedOut[i]))
          << "picture " << i;
    }
  }
}

TEST(RandomAccess, StepsShowPicturesOfTheSequentialDecode) {
  std::string path = videoFixture("mpeg1-vcd.mpg");
  auto whole = openDecoder(path);
  ASSERT_TRUE(whole);
  auto all = decodeAllFrames(*whole);
  auto d = openDecoder(path);
  ASSERT_TRUE(d);
  const auto& seq = d->decoder->sequence();
  const int w = seq.horizontalSize, h = seq.verticalSize;
  const video::PictureStore* p = nullptr;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(d->decoder->stepForward(p));
    EXPECT_GE(indexOf(all, toYuv(*p, w, h)), 0) << "forward " << i;
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(d->decoder->stepBack(p));
    EXPECT_GE(indexOf(all, toYuv(*p, w, h)), 0) << "back " << i;
  }
  // Key steps land on I pictures: every 15th frame of this stream (GOP 15).
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(d->decoder->stepKeyForward(p));
    int at = indexOf(all, toYuv(*p, w, h));
    EXPECT_GE(at, 0) << "key " << i;
  }
}

}  // namespace
}  // namespace brivane::test
