// SPDX-License-Identifier: GPL-2.0-or-later
// Stream properties derived from the headers: macroblock rows, MPEG-1 defaults, display ratio,
// reported info.
#include <gtest/gtest.h>

#include "tests/video/VideoFixtures.h"
#include "video/SequenceHeader.h"

namespace brivane::test {
namespace {

TEST(Headers, MacroblockRowsOfInterlacedSequencesCoverWholeFieldRows) {
  struct Case {
    int width, height;
    bool mpeg2, progressive;
    int rows, codedHeight;
  } cases[] = {
      {720, 480, true, false, 30, 480},  // 2 x ((480 + 31) / 32)
      {720, 576, true, false, 36, 576},
      {720, 488, true, false, 32, 512},  // rounds to whole field rows
      {720, 488, true, true, 31, 496},   // progressive: plain rounding
      {352, 240, false, true, 15, 240},  // MPEG-1
  };
  for (const auto& c : cases) {
    video::SequenceHeader s;
    s.horizontalSize = c.width;
    s.verticalSize = c.height;
    s.mpeg2 = c.mpeg2;
    s.progressiveSequence = c.progressive;
    EXPECT_EQ(s.macroblockRows(), c.rows) << c.width << "x" << c.height;
    EXPECT_EQ(s.codedHeight(), c.codedHeight);
    EXPECT_EQ(s.codedWidth(), (c.width + 15) / 16 * 16);
  }
}

TEST(Headers, InfoReportsTheStream) {
  struct Case {
    const char* name;
    int mpeg2, width, height, progressiveSequence, frameRateCode, outputRateCode;
  } cases[] = {
      {"mpeg1-vcd.mpg", 0, 352, 288, 1, 3, 3},
      {"mpeg2-ps.mpg", 1, 720, 576, 0, 3, 3},
      {"mpeg2-pulldown.m2v", 1, 352, 288, 0, 4, 1},  // film: output rate code 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = openDecoder(videoFixture(c.name), false);
    ASSERT_TRUE(d);
    const VideoInfo& info = d->decoder->getInfo();
    EXPECT_EQ(info.mpeg2, c.mpeg2);
    EXPECT_EQ(info.codedWidth, c.width);
    EXPECT_EQ(info.codedHeight, c.height);
    EXPECT_EQ(info.progressiveSequence, c.progressiveSequence);
    EXPECT_EQ(info.frameRateCode, c.frameRateCode);
    EXPECT_EQ(info.outputFrameRateCode, c.outputRateCode);
  }
}

TEST(Headers, DisplayRatio) {
  // MPEG-2: from aspect_ratio_information (2 = 4:3 gives 0.75).
  auto d2 = openDecoder(videoFixture("mpeg2-ps.mpg"), false);
  ASSERT_TRUE(d2);
  EXPECT_EQ(d2->decoder->getInfo().aspectRatioInformation, 2);
  EXPECT_DOUBLE_EQ(d2->decoder->displayRatio(), 0.75);
  // MPEG-1: coded height x pel aspect / coded width (code 8 is 0.9375 for 625-line material).
  auto d1 = openDecoder(videoFixture("mpeg1-vcd.mpg"), false);
  ASSERT_TRUE(d1);
  const double pel[16] = {0.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                          0.9375, 0.9815, 1.0255, 1.0695, 1.125,  1.1575, 1.2015, 1.0};
  int code = d1->decoder->getInfo().aspectRatioInformation;
  EXPECT_DOUBLE_EQ(d1->decoder->displayRatio(), 288 * pel[code] / 352);
}

}  // namespace
}  // namespace brivane::test
