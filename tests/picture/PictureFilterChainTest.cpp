// SPDX-License-Identifier: GPL-2.0-or-later
// The picture filter chain: which stages it builds, what they refuse, and
// the pixels they produce.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/FrameBuffer.h"
#include "picture/PictureFilter.h"
#include "picture/PictureFilterChain.h"

namespace brivane {
namespace {

// Unlike the colour tests' helper, this one sets structure 1 and fills the whole buffer with c
// before writing y over the luma plane, so both chroma planes hold c.
void fill420(FrameBuffer& f, int32_t w, int32_t h, uint8_t y, uint8_t c) {
  ASSERT_TRUE(f.setFormat(w, h, kFormat420, 1));
  std::memset(f.data(), c, f.sizeBytes());
  std::memset(f.data(), y, static_cast<size_t>(w) * h);
}

// The target size equals the source size, so a resize stays out of the chain until a test changes
// the target or asks to keep the aspect.
PictureParameters source(int32_t w, int32_t h) {
  PictureParameters p;
  p.sourceWidth = w;
  p.sourceHeight = h;
  p.targetWidth = w;
  p.targetHeight = h;
  return p;
}

TEST(PictureFilterChainTest, KeepAspectPillarboxesA4x3PictureIn16x9) {
  PictureParameters p = source(720, 576);
  p.resize = true;
  p.keepAspect = true;
  p.aspectMode = kAspectOutput16x9;
  p.sourceAspect = 0.75;
  PictureFilterChain chain;
  // A 4:3 picture fills 3/4 of a 16:9 frame's width: 720 × 0.75 = 540 columns, centred at (720 −
  // 540) / 2 = 90.
  ASSERT_TRUE(chain.build(p));
  ASSERT_EQ(chain.filterCount(), 1);
  const auto& resize = dynamic_cast<const ResizeFilter&>(chain.filter(0));
  EXPECT_EQ(resize.pictureWidth(), 540);
  EXPECT_EQ(resize.pictureHeight(), 576);
  EXPECT_EQ(resize.pictureX(), 90);
  EXPECT_EQ(resize.pictureY(), 0);

  FrameBuffer decoded, out;
  fill420(decoded, 720, 576, 200, 60);
  ASSERT_TRUE(chain.run(decoded, out));
  ASSERT_EQ(out.width(), 720);
  const PlaneDescription o = out.planes();
  for (int32_t row : {0, 300, 575}) {
    const uint8_t* y = o.y + row * 720;
    // Columns 0 to 89 and 630 to 719 are black bars, and 90 to 629 hold the picture.
    EXPECT_EQ(y[89], 0);
    EXPECT_EQ(y[90], 200);
    EXPECT_EQ(y[629], 200);
    EXPECT_EQ(y[630], 0);
  }
  // In the half-width chroma planes the bars end at column 44 and begin again at 315. The bars
  // hold neutral 128 and the picture holds 60 between them.
  EXPECT_EQ(o.cb[100 * 360 + 44], 128);
  EXPECT_EQ(o.cb[100 * 360 + 45], 60);
  EXPECT_EQ(o.cr[100 * 360 + 314], 60);
  EXPECT_EQ(o.cr[100 * 360 + 315], 128);
}

TEST(PictureFilterChainTest, KeepAspectLetterboxesA16x9PictureIn4x3) {
  PictureParameters p = source(720, 576);
  p.keepAspect = true;  // target = source size
  p.aspectMode = kAspectOutput4x3;
  p.sourceAspect = 0.5625;
  PictureFilterChain chain;
  // Keep-aspect builds a resize stage here even without the resize flag: 576 × 0.75 = 432 rows,
  // offset by (576 − 432) / 2 = 72.
  ASSERT_TRUE(chain.build(p));
  const auto& resize = dynamic_cast<const ResizeFilter&>(chain.filter(0));
  EXPECT_EQ(resize.pictureWidth(), 720);
  EXPECT_EQ(resize.pictureHeight(), 432);
  EXPECT_EQ(resize.pictureY(), 72);
}

TEST(PictureFilterChainTest, StagesComeInFixedOrderOnlyWhenAskedFor) {
  PictureParameters p = source(720, 576);
  PictureFilterChain chain;
  // With no stage asked for, the chain is empty.
  ASSERT_TRUE(chain.build(p));
  EXPECT_EQ(chain.filterCount(), 0);

  p.resize = true;  // same size, no keep-aspect: no resize stage
  ASSERT_TRUE(chain.build(p));
  EXPECT_EQ(chain.filterCount(), 0);

  p.targetWidth = 352;
  p.targetHeight = 288;
  p.deinterlace = p.letterbox = p.brightness = p.crop = true;
  p.letterboxTop = p.letterboxBottom = 16;
  p.cropLeft = 16, p.cropTop = 0, p.cropWidth = 320, p.cropHeight = 288;
  ASSERT_TRUE(chain.build(p));
  // The five stages come in the order deinterlace, resize, letterbox, crop, brightness.
  ASSERT_EQ(chain.filterCount(), 5);
  EXPECT_NE(dynamic_cast<const DeinterlaceFilter*>(&chain.filter(0)), nullptr);
  EXPECT_NE(dynamic_cast<const ResizeFilter*>(&chain.filter(1)), nullptr);
  EXPECT_NE(dynamic_cast<const LetterboxFilter*>(&chain.filter(2)), nullptr);
  EXPECT_NE(dynamic_cast<const CropFilter*>(&chain.filter(3)), nullptr);
  EXPECT_NE(dynamic_cast<const BrightnessFilter*>(&chain.filter(4)), nullptr);
  // The output size is the crop's 320 × 288, not the 352 × 288 target the resize produces.
  EXPECT_EQ(chain.outputWidth(), 320);
  EXPECT_EQ(chain.outputHeight(), 288);
}

TEST(PictureFilterChainTest, RefusedBuildsKeepThePreviousChain) {
  struct Case {
    const char* why;
    void (*change)(PictureParameters&);
  } cases[] = {
      {"letterbox top 300 on a 576-high picture",
       [](PictureParameters& p) { p.letterbox = true, p.letterboxTop = 300; }},
      {"negative letterbox",
       [](PictureParameters& p) { p.letterbox = true, p.letterboxLeft = -2; }},
      {"resize to a width of 1", [](PictureParameters& p) { p.resize = true, p.targetWidth = 1; }},
      {"resize to a height of 3",
       [](PictureParameters& p) { p.resize = true, p.targetHeight = 3; }},
      {"keep-aspect leaves a picture 2 wide",
       [](PictureParameters& p) {
         p.resize = p.keepAspect = true, p.targetWidth = 4, p.targetHeight = 400,
         p.aspectMode = kAspectOutput16x9;
       }},
      {"crop width not a multiple of 16",
       [](PictureParameters& p) { p.crop = true, p.cropWidth = 100, p.cropHeight = 96; }},
      {"crop outside the picture",
       [](PictureParameters& p) {
         // cropLeft 720 equals the source width, so the crop starts past the last column.
         p.crop = true, p.cropLeft = 720, p.cropWidth = 16, p.cropHeight = 16;
       }},
      {"brightness above 255",
       [](PictureParameters& p) { p.brightness = true, p.brightnessLevels[0] = 300; }},
      {"no source size", [](PictureParameters& p) { p.sourceWidth = 0; }},
  };
  // Each case starts from a chain built with a good 352 × 288 resize. The failed build must leave
  // its stage count, output size and stored parameters unchanged, and the chain must still run.
  for (const Case& c : cases) {
    PictureFilterChain chain;
    PictureParameters good = source(720, 576);
    good.resize = true;
    good.targetWidth = 352, good.targetHeight = 288;
    ASSERT_TRUE(chain.build(good));
    PictureParameters bad = source(720, 576);
    c.change(bad);
    EXPECT_FALSE(chain.build(bad)) << c.why;
    EXPECT_EQ(chain.filterCount(), 1) << c.why;
    EXPECT_EQ(chain.outputWidth(), 352) << c.why;
    EXPECT_EQ(chain.parameters().targetWidth, 352) << c.why;
    FrameBuffer decoded, out;
    fill420(decoded, 720, 576, 100, 128);
    EXPECT_TRUE(chain.run(decoded, out)) << c.why;
    EXPECT_EQ(out.width(), 352);
  }
}

TEST(PictureFilterChainTest, CropThatDoesNotFitIsDropped) {
  struct Case {
    bool resize;
    int32_t left, width;
    bool kept;
  } cases[] = {
      {false, 0, 720, true}, {false, 16, 720, false}, {true, 0, 352, true}, {true, 0, 368, false}};
  // A crop is measured against the resized size when resizing, and otherwise against the source.
  // Without resize, 0 + 720 fits 720 and 16 + 720 does not; with resize, 352 fits the 352 target
  // and 368 does not.
  for (const Case& c : cases) {
    PictureParameters p = source(720, 576);
    p.resize = c.resize;
    p.targetWidth = 352, p.targetHeight = 288;
    p.crop = true;
    p.cropLeft = c.left, p.cropWidth = c.width, p.cropHeight = 288;
    p.dropUnfittingCrop();
    EXPECT_EQ(p.crop, c.kept) << c.left << "+" << c.width;
  }
}

// A 3 × 3 plane is scaled to 5 × 5. The first and last outputs sit on the first and last source
// samples and the others fall half way between, so 0, 100, 200 becomes 0, 50, 100, 150, 200.
TEST(PictureFilterChainTest, ScalerPutsFirstAndLastSamplesOnTheSource) {
  const uint8_t src[3 * 3] = {0, 100, 200, 0, 100, 200, 40, 140, 240};
  uint8_t dst[5 * 5];
  scalePlaneBilinear(dst, 5, 5, 5, src, 3, 3);
  const uint8_t firstRow[5] = {0, 50, 100, 150, 200};
  EXPECT_EQ(std::memcmp(dst, firstRow, 5), 0);
  const uint8_t lastRow[5] = {40, 90, 140, 190, 240};
  EXPECT_EQ(std::memcmp(dst + 20, lastRow, 5), 0);
  EXPECT_EQ(dst[3 * 5 + 0], 20);  // half way between rows 1 and 2
  // Same size: identity.
  uint8_t same[9];
  scalePlaneBilinear(same, 3, 3, 3, src, 3, 3);
  EXPECT_EQ(std::memcmp(same, src, 9), 0);
}

// The chain writes into out, and decoded must keep its pixels even for stages that could work in
// place.
TEST(PictureFilterChainTest, InPlaceStagesNeverChangeTheDecodedFrame) {
  PictureParameters p = source(64, 32);
  p.brightness = true;
  p.brightnessLevels[0] = 228;  // +100, saturating
  p.letterbox = true;
  p.letterboxTop = 4;
  PictureFilterChain chain;
  ASSERT_TRUE(chain.build(p));
  FrameBuffer decoded, out;
  fill420(decoded, 64, 32, 200, 90);
  decoded.pts27MHz = 27000000;
  ASSERT_TRUE(chain.run(decoded, out));
  EXPECT_EQ(decoded.planes().y[0], 200);
  EXPECT_EQ(decoded.planes().y[64 * 31], 200);
  EXPECT_EQ(out.planes().y[0], 100) << "masked to 0, then brightened";
  // The bottom row, 200 + 100, saturates at 255.
  EXPECT_EQ(out.planes().y[64 * 31], 255);
  // Chroma is 32 wide. cb[0] lies under the masked rows and turns neutral 128, while cb[64] is
  // chroma row 2, below the 4 masked luma rows, and keeps 90.
  EXPECT_EQ(out.planes().cb[0], 128);
  EXPECT_EQ(out.planes().cb[32 * 2], 90);
  // The presentation time is carried from decoded to out.
  EXPECT_EQ(out.pts27MHz, 27000000);

  FrameBuffer wrongSize;
  fill420(wrongSize, 32, 32, 1, 1);
  // A frame of a size other than the one the chain was built for is refused.
  EXPECT_FALSE(chain.run(wrongSize, out));
}

TEST(PictureFilterChainTest, CropAndDeinterlacePixels) {
  FrameBuffer decoded, out;
  fill420(decoded, 64, 32, 0, 0);
  PlaneDescription d = decoded.planes();
  // Luma r × 4 + x stays below 256, reaching at most 187; Cb is its index cast to a byte.
  for (int32_t r = 0; r < 32; ++r)
    for (int32_t x = 0; x < 64; ++x) d.y[r * 64 + x] = static_cast<uint8_t>(r * 4 + x);
  for (int32_t i = 0; i < 32 * 16; ++i) d.cb[i] = static_cast<uint8_t>(i);

  PictureParameters p = source(64, 32);
  p.crop = true;
  p.cropLeft = 16, p.cropTop = 8, p.cropWidth = 32, p.cropHeight = 16;
  p.deinterlace = true;
  PictureFilterChain chain;
  ASSERT_TRUE(chain.build(p));
  ASSERT_TRUE(chain.run(decoded, out));
  ASSERT_EQ(out.width(), 32);
  ASSERT_EQ(out.height(), 16);
  const PlaneDescription o = out.planes();
  // Row 8 averaged with row 9: (32 + 16 + 36 + 16) / 2 = 50, then cropped at (16, 8).
  EXPECT_EQ(o.y[0], 50);
  // Along a row only x changes, by 1 per column.
  EXPECT_EQ(o.y[31], 50 + 31);
  // Chroma cropped at (8, 4): rows 4 and 5 of the Cb plane averaged.
  EXPECT_EQ(o.cb[0], (4 * 32 + 8 + 5 * 32 + 8) / 2);

  // Into a display frame of the output size: converted at the end.
  FrameBuffer rgb;
  // A destination already set to RGB32 at the chain's output size gets the filtered picture
  // converted into it.
  ASSERT_TRUE(rgb.setFormat(32, 16, kFormatRgb32));
  ASSERT_TRUE(chain.run(decoded, rgb));
  EXPECT_EQ(rgb.format(), kFormatRgb32);
}

TEST(PictureFilterChainTest, EmptyChainConvertsTheDecodedFrame) {
  PictureFilterChain chain;
  // With no stage at all, run only converts or copies.
  ASSERT_TRUE(chain.build(source(32, 16)));
  FrameBuffer decoded, out;
  fill420(decoded, 32, 16, 128, 128);
  ASSERT_TRUE(out.setFormat(32, 16, kFormatRgb32));
  ASSERT_TRUE(chain.run(decoded, out));
  // Grey 128 converts to 130, as in the colour conversion tests.
  EXPECT_EQ(out.data()[0], 130);
  ASSERT_TRUE(out.setFormat(32, 16, kFormat420));
  ASSERT_TRUE(chain.run(decoded, out));
  // A 420 destination of the same size receives the decoded bytes unchanged.
  EXPECT_EQ(std::memcmp(out.data(), decoded.data(), decoded.sizeBytes()), 0);
}

}  // namespace
}  // namespace brivane
