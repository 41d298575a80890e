// SPDX-License-Identifier: GPL-2.0-or-later
// The SIMD prediction kernels give exactly the sample-by-sample results, at the edges, in runs,
// averaged or not.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "video/MotionCompensation.h"

namespace brivane::video {
namespace {

// A 4:2:0 picture with random samples; a frame view of it.
struct Picture {
  int width, height;
  std::vector<uint8_t> bytes;
  Picture(int w, int h, uint32_t seed)
      : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3 / 2 + 16) {
    std::mt19937 rng(seed);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  }
  PlaneSet planes() {
    PlaneSet p;
    p.plane[0] = bytes.data();
    p.plane[1] = p.plane[0] + width * height;
    p.plane[2] = p.plane[1] + width * height / 4;
    p.pitch[0] = width;
    p.pitch[1] = p.pitch[2] = width / 2;
    p.width = width;
    p.height = height;
    return p;
  }
};

struct Case {
  int x, y, w, h, mvx, mvy;
};

// Whole, half and diagonal half-sample vectors, inside the picture and
// pointing past each edge (clamped), for 16x16 and 16x8 blocks (chroma 8x8
// and 8x4).
const Case kCases[] = {
    {16, 16, 16, 16, 0, 0},   {16, 16, 16, 16, 3, 0},      {16, 16, 16, 16, 0, 5},
    {16, 16, 16, 16, -7, -9}, {32, 16, 16, 8, 1, 1},       {0, 0, 16, 16, -5, -3},
    {48, 32, 16, 16, 9, 11},  {48, 32, 16, 16, 200, -300}, {0, 40, 16, 8, -1, 7},
    {40, 24, 16, 8, 3, -3},   {48, 40, 16, 8, 1, 1},       {32, 32, 16, 16, -64, 64},
    {16, 0, 16, 16, 2, -1},   {0, 32, 16, 16, 13, 17},
};

TEST(MotionCompensation, BlocksMatchPlain) {
  Picture ref(64, 48, 1);
  for (bool average : {false, true}) {
    for (const Case& c : kCases) {
      Picture a(64, 48, 2), b(64, 48, 2);
      predictBlock(ref.planes(), a.planes(), c.x, c.y, c.w, c.h, c.mvx, c.mvy, average);
      predictBlockPlain(ref.planes(), b.planes(), c.x, c.y, c.w, c.h, c.mvx, c.mvy, average);
      EXPECT_EQ(a.bytes, b.bytes) << c.x << "," << c.y << " " << c.w << "x" << c.h << " mv "
                                  << c.mvx << "," << c.mvy << (average ? " averaged" : "");
    }
  }
}

TEST(MotionCompensation, RunsMatchBlockByBlock) {
  Picture ref(96, 48, 3);
  struct Run {
    int x, y, count, mvx, mvy;
  } runs[] = {
      {0, 0, 6, 0, 0},   {16, 16, 4, 3, 5}, {0, 32, 6, 1, -1},  // inside: one pass over the rows
      {0, 16, 3, -4, 2}, {48, 16, 3, 7, 1}, {32, 0, 2, 1, -5},  // a block needs clamping
      {16, 32, 1, 9, 9},
  };
  for (bool average : {false, true}) {
    for (const Run& r : runs) {
      Picture a(96, 48, 4), b(96, 48, 4);
      predictRun(ref.planes(), a.planes(), r.x, r.y, r.count, 16, r.mvx, r.mvy, average);
      for (int k = 0; k < r.count; ++k)
        predictBlockPlain(ref.planes(), b.planes(), r.x + 16 * k, r.y, 16, 16, r.mvx, r.mvy,
                          average);
      EXPECT_EQ(a.bytes, b.bytes) << r.x << "," << r.y << " x" << r.count << " mv " << r.mvx << ","
                                  << r.mvy << (average ? " averaged" : "");
    }
  }
}

TEST(MotionCompensation, MissingReferenceLeavesThePicture) {
  Picture a(32, 32, 5), b(32, 32, 5);
  predictBlock(PlaneSet{}, a.planes(), 0, 0, 16, 16, 1, 1, false);
  predictRun(PlaneSet{}, a.planes(), 0, 0, 2, 16, 1, 1, true);
  EXPECT_EQ(a.bytes, b.bytes);
}

}  // namespace
}  // namespace brivane::video
