// SPDX-License-Identifier: GPL-2.0-or-later
// Copying pictures out to frames gives exactly the source rows and touches nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video/FrameCopy.h"

namespace brivane::video {
namespace {

TEST(FrameCopy, CopiesEveryRowAtAnyAlignment) {
  struct Case {
    int width, rows, srcPitch, dstPitch, dstOffset;
  } cases[] = {
      {720, 8, 720, 720, 0},  // whole plane in one run
      {720, 8, 720, 720, 5},  // misaligned target
      {360, 9, 720, 720, 0},  // every other line of a plane
      {352, 4, 360, 352, 3},  // cropped rows
      {13, 5, 16, 20, 1},     // narrower than one vector
      {64, 3, 64, 80, 15},    // exactly one vector run per row
      {1, 1, 1, 1, 7},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> src(static_cast<size_t>(c.srcPitch) * c.rows + 64);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 3);
    const size_t dstBytes = static_cast<size_t>(c.dstPitch) * c.rows + 64;
    std::vector<uint8_t> got(dstBytes, 0xEE), want(dstBytes, 0xEE);
    copyRows(got.data() + c.dstOffset, c.dstPitch, src.data(), c.srcPitch, c.width, c.rows);
    for (int y = 0; y < c.rows; ++y)
      std::memcpy(want.data() + c.dstOffset + static_cast<size_t>(y) * c.dstPitch,
                  src.data() + static_cast<size_t>(y) * c.srcPitch, static_cast<size_t>(c.width));
    EXPECT_EQ(got, want) << "width " << c.width << " rows " << c.rows << " offset " << c.dstOffset;
  }
}

}  // namespace
}  // namespace brivane::video
