// SPDX-License-Identifier: GPL-2.0-or-later
// Format conversion: the fixed arithmetic, and SSE2 giving the plain bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "picture/ColourConvert.h"
#include "picture/FrameBuffer.h"

namespace brivane {
namespace {

// The plain kernels are always included and the SSE2 ones only when sse2ColourKernels gives a
// non-null set, so each kernel test runs once or twice.
std::vector<const ColourKernels*> allKernels() {
  std::vector<const ColourKernels*> k{&plainColourKernels()};
  if (sse2ColourKernels()) k.push_back(sse2ColourKernels());
  return k;
}

// Structure defaults to 2. The luma plane takes w × h bytes and each chroma plane chromaWidth ×
// chromaHeight. A failed ASSERT returns from this helper only, not from the calling test.
void fill420(FrameBuffer& f, int32_t w, int32_t h, uint8_t y, uint8_t cb, uint8_t cr,
             int32_t structure = 2) {
  ASSERT_TRUE(f.setFormat(w, h, kFormat420, structure));
  const PlaneDescription p = f.planes();
  std::memset(p.y, y, static_cast<size_t>(w) * h);
  std::memset(p.cb, cb, static_cast<size_t>(p.chromaWidth) * p.chromaHeight);
  std::memset(p.cr, cr, static_cast<size_t>(p.chromaWidth) * p.chromaHeight);
}

TEST(ColourConvertTest, UniformPicturesToRgb) {
  struct Case {
    uint8_t y, cb, cr;
    // The expected colour of every pixel, in the byte order the RGB32 buffer stores it.
    uint8_t blue, green, red;
  } cases[] = {
      {128, 128, 128, 130, 130, 130},  // grey
      {100, 200, 128, 243, 70, 98},    // blue-ish
      {16, 128, 128, 0, 0, 0},         // black
      {235, 128, 128, 255, 255, 255},  // white
      {255, 255, 255, 255, 125, 255},  // out of range: clamped
      {0, 0, 0, 0, 136, 0},            // negative sums give 0
  };
  // Each case runs through each kernel set on a 48 × 16 picture. A uniform picture must give the
  // same colour at each pixel, with grey 128 coming out as 130 in all three channels.
  for (const ColourKernels* k : allKernels())
    for (const Case& c : cases) {
      FrameBuffer src, dst;
      fill420(src, 48, 16, c.y, c.cb, c.cr);
      ASSERT_TRUE(dst.setFormat(48, 16, kFormatRgb32));
      ASSERT_TRUE(convertFrame(dst, src, *k));
      for (size_t i = 0; i < 48 * 16; ++i) {
        const uint8_t* px = dst.data() + 4 * i;
        ASSERT_EQ(px[0], c.blue) << int(c.y) << "," << int(c.cb) << "," << int(c.cr) << " pixel "
                                 << i;
        ASSERT_EQ(px[1], c.green);
        ASSERT_EQ(px[2], c.red);
        ASSERT_EQ(px[3], 0);
      }
    }
}

TEST(ColourConvertTest, RgbRowsAreStoredBottomUp) {
  FrameBuffer src, dst;
  fill420(src, 16, 4, 16, 128, 128);
  // The luma of picture row 0, its first 16 bytes, is set to white at 235 and the rest stays black
  // at 16.
  std::memset(src.planes().y, 235, 16);  // first picture row white, the rest black
  ASSERT_TRUE(dst.setFormat(16, 4, kFormatRgb32));
  ASSERT_TRUE(convertFrame(dst, src));
  // Index 3 × 16 × 4 = 192 is the first byte of buffer row 3, the last of four rows of 16 pixels ×
  // 4 bytes.
  EXPECT_EQ(dst.data()[3 * 16 * 4], 255) << "the first picture row is the last buffer row";
  EXPECT_EQ(dst.data()[0], 0);
}

TEST(ColourConvertTest, VerticalChromaUpsamplingRules) {
  // One chroma column 10, 20, 30, 40 repeated across 40 columns.
  const uint8_t column[4] = {10, 20, 30, 40};
  struct Case {
    bool progressive;
    uint8_t out[8];
  } cases[] = {
      // First input row kept as row 0, last as row 7; 3:1 between neighbours.
      {true, {10, 13, 18, 23, 28, 33, 38, 40}},
      // Fields: top rows 10, 30 and bottom rows 20, 40 each interpolated within
      // their own field, with the first and last pair's stand-ins.
      {false, {10, 16, 18, 23, 28, 33, 30, 39}},
  };
  for (const ColourKernels* k : allKernels())
    for (const Case& c : cases) {
      std::vector<uint8_t> in(4 * 40), out(8 * 40);
      for (int r = 0; r < 4; ++r) std::memset(&in[r * 40], column[r], 40);
      // Four chroma rows of width 40 become eight. In progressive mode row 1 is (3 × 10 + 20) / 4
      // = 12.5, rounded to 13, and row 2 is (10 + 3 × 20) / 4 = 17.5, rounded to 18.
      k->upsampleVertical(out.data(), in.data(), 40, 4, c.progressive);
      for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 40; ++i)
          ASSERT_EQ(out[r * 40 + i], c.out[r]) << "row " << r << " column " << i;
    }
}

TEST(ColourConvertTest, HorizontalChromaUpsamplingDoublesTheLastEight) {
  for (const ColourKernels* k : allKernels()) {
    uint8_t row[12], out[24];
    for (int i = 0; i < 12; ++i) row[i] = static_cast<uint8_t>(10 * i + 1);
    // Twelve samples in one row become 24. Each of the first four samples, 1 to 31, is followed by
    // its midpoint with the next sample, for example (1 + 11) / 2 = 6. The last eight samples, 41
    // to 111, are each written twice.
    k->upsampleHorizontal(out, row, 12, 1);
    const uint8_t expected[24] = {1,  6,  11, 16, 21, 26, 31, 36, 41,  41,  51,  51,
                                  61, 61, 71, 71, 81, 81, 91, 91, 101, 101, 111, 111};
    EXPECT_EQ(std::memcmp(out, expected, 24), 0);
  }
}

// Random pictures through every conversion the player uses: the SSE2 kernels
// must give the plain kernels' bytes, tails and odd sizes included.
TEST(ColourConvertTest, Sse2MatchesPlainOnRandomPictures) {
  // The test only compares SSE2 with plain, so without SSE2 kernels there is nothing to check.
  if (!sse2ColourKernels()) GTEST_SKIP() << "no SSE2 kernels on this processor";
  // A fixed seed makes any mismatch repeat on the next run.
  std::mt19937 random(1180);
  // The sizes include widths and heights that are not multiples of 16, down to 1 × 1, so the
  // kernels' handling of leftover pixels is covered.
  const int32_t sizes[][2] = {{720, 576}, {352, 288}, {16, 16}, {2, 2}, {18, 6},  {46, 10},
                              {34, 34},   {8, 4},     {30, 2},  {6, 8}, {33, 17}, {1, 1}};
  for (const auto& size : sizes)
    for (int32_t structure : {2, 1}) {
      const int32_t w = size[0], h = size[1];
      FrameBuffer src;
      ASSERT_TRUE(src.setFormat(w, h, kFormat420, structure));
      for (size_t i = 0; i < src.sizeBytes(); ++i) src.data()[i] = static_cast<uint8_t>(random());
      for (int32_t format : {kFormatRgb32, kFormatYuy2, kFormat444}) {
        FrameBuffer plain, simd;
        ASSERT_TRUE(plain.setFormat(w, h, format));
        ASSERT_TRUE(simd.setFormat(w, h, format));
        // The plain result decides. SSE2 must fail where plain fails, and where plain succeeds it
        // must give the same bytes and keep the source's structure value.
        const bool done = convertFrame(plain, src, plainColourKernels());
        EXPECT_EQ(convertFrame(simd, src, *sse2ColourKernels()), done);
        if (!done) continue;
        EXPECT_EQ(std::memcmp(plain.data(), simd.data(), plain.sizeBytes()), 0)
            << w << "x" << h << " structure " << structure << " to format " << format;
        EXPECT_EQ(simd.structure, structure);
      }
    }
}

TEST(ColourConvertTest, RgbTo420ReadsPictureRowsInOrder) {
  FrameBuffer rgb, yuv;
  ASSERT_TRUE(rgb.setFormat(4, 4, kFormatRgb32));
  // Grey everywhere, pure red in the top-left 2x2 block of the picture
  // (buffer rows 2 and 3 hold picture rows 1 and 0).
  for (int i = 0; i < 16; ++i) std::memset(rgb.data() + 4 * i, 128, 3);
  // Buffer rows 2 and 3 hold picture rows 1 and 0, columns 0 and 1. Each pixel is stored blue,
  // green, red, so px[2] is the red byte.
  for (int row : {2, 3})
    for (int x : {0, 1}) {
      uint8_t* px = rgb.data() + (row * 4 + x) * 4;
      px[0] = 0, px[1] = 0, px[2] = 255;
    }
  ASSERT_TRUE(yuv.setFormat(4, 4, kFormat420));
  ASSERT_TRUE(convertFrame(yuv, rgb));
  const PlaneDescription p = yuv.planes();
  EXPECT_EQ(p.y[0], 81);   // 66 * 255 / 256 + 16
  EXPECT_EQ(p.y[3], 126);  // grey 128
  // cr[0] and cb[0] cover the 2 × 2 red block, while cr[1] and cb[3] cover only grey, which gives
  // the neutral 128.
  EXPECT_EQ(p.cr[0], 239);
  EXPECT_EQ(p.cb[0], 91);  // -37.85 truncates toward zero to -37
  EXPECT_EQ(p.cr[1], 128);
  EXPECT_EQ(p.cb[3], 128);
}

TEST(ColourConvertTest, AlphaPictureHalvesChroma) {
  FrameBuffer src, dst;
  ASSERT_TRUE(src.setFormat(16, 8, kFormat444Alpha));
  PlaneDescription s = src.planes();
  std::memset(s.y, 50, 128);
  std::memset(s.cb, 100, 128);
  std::memset(s.cr, 255, 128);
  std::memset(s.alpha, 7, 128);
  ASSERT_TRUE(dst.setFormat(16, 8, kFormat420Alpha));
  ASSERT_TRUE(convertFrame(dst, src));
  const PlaneDescription d = dst.planes();
  EXPECT_EQ(d.y[127], 50);
  EXPECT_EQ(d.alpha[127], 7);
  // The horizontal weights add up to 514/512: 100 stays 100, 255 clips.
  for (int i = 0; i < 8 * 4; ++i) {
    ASSERT_EQ(d.cb[i], 100);
    ASSERT_EQ(d.cr[i], 255);
  }
  // An edge between two values is smoothed, not shifted.
  std::memset(s.cb, 0, 128);
  // The left half of every Cb row is 0 and the right half 200, so the edge falls between output
  // samples 3 and 4.
  for (int r = 0; r < 8; ++r) std::memset(s.cb + r * 16 + 8, 200, 8);
  ASSERT_TRUE(convertFrame(dst, src));
  EXPECT_EQ(d.cb[0], 0);
  EXPECT_EQ(d.cb[3], 0) << "the negative lobe before the edge clips to 0";
  // The taps on the 200 side are 256, 159, −52 and 22, with 256 added for rounding and a shift by
  // 9: 385 × 200 + 256 = 77256, and 77256 >> 9 gives 150.
  EXPECT_EQ(d.cb[4], (256 * 200 + 159 * 200 - 52 * 200 + 22 * 200 + 256) >> 9);
  EXPECT_EQ(d.cb[7], 201) << "514/512 of 200";

  FrameBuffer odd, oddOut;
  ASSERT_TRUE(odd.setFormat(15, 8, kFormat444Alpha));
  ASSERT_TRUE(oddOut.setFormat(15, 8, kFormat420Alpha));
  EXPECT_FALSE(convertFrame(oddOut, odd)) << "odd sizes are not halved";
}

TEST(ColourConvertTest, RefusesMismatchedSizesAndUnsupportedPairs) {
  FrameBuffer src, dst;
  fill420(src, 32, 32, 1, 2, 3);
  ASSERT_TRUE(dst.setFormat(32, 16, kFormatRgb32));
  // 0xAB fills the destination so that any write by a refused conversion would show at its first
  // or last byte.
  std::memset(dst.data(), 0xAB, dst.sizeBytes());
  EXPECT_FALSE(convertFrame(dst, src));
  // The sizes match this time, so the refusal comes from the format pair, 420 to 422.
  ASSERT_TRUE(dst.setFormat(32, 32, kFormat422));
  std::memset(dst.data(), 0xAB, dst.sizeBytes());
  EXPECT_FALSE(convertFrame(dst, src));
  EXPECT_EQ(dst.data()[0], 0xAB);
  EXPECT_EQ(dst.data()[dst.sizeBytes() - 1], 0xAB);
}

TEST(ColourConvertTest, OverlayBlendsWithAlphaOnlyWhenItFits) {
  FrameBuffer frame, sub;
  fill420(frame, 32, 32, 0, 0, 0);
  ASSERT_TRUE(sub.setFormat(8, 8, kFormat420Alpha));
  PlaneDescription s = sub.planes();
  std::memset(s.y, 200, 64);
  std::memset(s.cb, 100, 16);
  std::memset(s.cr, 50, 16);
  std::memset(s.alpha, 255, 64);
  // At x = 25 the 8-wide overlay would cover columns 25 to 32, one past the frame's last column
  // 31; y = 25 does the same with rows.
  EXPECT_FALSE(overlayFrame(frame, sub, 25, 0)) << "sticks out on the right";
  EXPECT_FALSE(overlayFrame(frame, sub, 0, 25)) << "sticks out at the bottom";
  EXPECT_EQ(frame.planes().y[25], 0);

  // At (24, 24) the overlay ends exactly on column and row 31.
  ASSERT_TRUE(overlayFrame(frame, sub, 24, 24));
  const PlaneDescription f = frame.planes();
  EXPECT_EQ(f.y[24 * 32 + 24], 199);  // (200 * 255 + 128) >> 8
  EXPECT_EQ(f.y[31 * 32 + 31], 199);
  EXPECT_EQ(f.y[23 * 32 + 24], 0);
  // Chroma is half size, so the overlay starts at chroma (12, 12) in a 16-wide plane, and chroma
  // row 11 above it stays 0.
  EXPECT_EQ(f.cb[12 * 16 + 12], 100);  // (100 * 255 + 128) >> 8 = 100
  EXPECT_EQ(f.cr[15 * 16 + 15], 50);
  EXPECT_EQ(f.cb[11 * 16 + 12], 0);

  // Half transparent over white.
  fill420(frame, 32, 32, 255, 128, 128);
  std::memset(s.alpha, 128, 64);
  ASSERT_TRUE(overlayFrame(frame, sub, 0, 0));
  // The frame gets weight 255 − 128 = 127 on its white 255 and the overlay weight 128 on 200:
  // (32385 + 25600 + 128) >> 8 = 227.
  EXPECT_EQ(frame.planes().y[0], (127 * 255 + 200 * 128 + 128) >> 8);
}

}  // namespace
}  // namespace brivane
