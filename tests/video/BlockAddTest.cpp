// SPDX-License-Identifier: GPL-2.0-or-later
// The SIMD block addition and intra clamp give exactly the plain results, saturation included.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "video/BlockAdd.h"

namespace brivane::video {
namespace {

TEST(BlockAdd, SimdMatchesPlain) {
  std::mt19937 rng(7);
  // Residual ranges: the iDCT's normal output, and extremes that saturate 16-bit sums.
  const int ranges[][2] = {{-256, 255}, {-32768, 32767}, {-300, 300}};
  for (auto r : ranges) {
    std::uniform_int_distribution<int> res(r[0], r[1]);
    std::uniform_int_distribution<int> pix(0, 255);
    for (int trial = 0; trial < 200; ++trial) {
      int16_t residual[64];
      for (auto& v : residual) v = static_cast<int16_t>(res(rng));
      uint8_t a[12 * 8], b[12 * 8];  // stride 12: neighbours must stay untouched
      for (auto& v : a) v = static_cast<uint8_t>(pix(rng));
      std::memcpy(b, a, sizeof a);
      addBlock(a, 12, residual);
      addBlockPlain(b, 12, residual);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "add, range " << r[0];
      putIntraBlock(a, 12, residual);
      putIntraBlockPlain(b, 12, residual);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "intra, range " << r[0];
    }
  }
}

TEST(BlockAdd, FlatMatchesPlain) {
  // The values a flat block can take, the clamping ones included.
  for (int residual :
       {-2048, -300, -256, -255, -129, -128, -1, 0, 1, 127, 128, 255, 256, 300, 2047}) {
    uint8_t a[12 * 8], b[12 * 8];
    for (int i = 0; i < 12 * 8; ++i) a[i] = static_cast<uint8_t>(i * 37);
    std::memcpy(b, a, sizeof a);
    addFlat(a, 12, residual);
    addFlatPlain(b, 12, residual);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "add " << residual;
    putIntraFlat(a, 12, residual);
    putIntraFlatPlain(b, 12, residual);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "intra " << residual;
  }
}

TEST(BlockAdd, ClampsAtBothEnds) {
  int16_t residual[64];
  for (int i = 0; i < 64; ++i) residual[i] = static_cast<int16_t>(i % 2 ? 300 : -300);
  uint8_t px[64];
  std::memset(px, 100, sizeof px);
  addBlock(px, 8, residual);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  putIntraBlock(px, 8, residual);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  residual[0] = -28;
  putIntraBlock(px, 8, residual);
  EXPECT_EQ(px[0], 100);
}

}  // namespace
}  // namespace brivane::video
