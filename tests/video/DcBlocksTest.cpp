// SPDX-License-Identifier: GPL-2.0-or-later
// DC-only blocks: the learnt flat values are the iDCT function's own results, and non-flat results
// are never shortcut.
#include <gtest/gtest.h>

#include "ReferenceIdct.h"
#include "video/DcBlocks.h"

namespace brivane::video {
namespace {

void markFirst(int16_t* block) { block[0] = 7; }

TEST(DcBlocks, FlatValuesAreTheFunctionsOwnResults) {
  DcBlocks blocks;
  blocks.learn(&test::referenceIdct);
  int flat = 0;
  for (int last = 0; last < 2; ++last) {
    for (int dc = -2048; dc < 2048; ++dc) {
      int16_t block[64] = {};
      block[0] = static_cast<int16_t>(dc);
      block[63] = static_cast<int16_t>(last);
      test::referenceIdct(block);
      int16_t value = 0;
      if (!blocks.flatValue(dc, last, value)) {
        // Refused only where the function's result really varies.
        bool varies = false;
        for (int i = 1; i < 64; ++i) varies |= block[i] != block[0];
        EXPECT_TRUE(varies) << dc << " " << last;
        continue;
      }
      ++flat;
      for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], value) << dc << " " << last << " at " << i;
    }
  }
  // Every DC alone is flat; with the mismatch bit most still are.
  EXPECT_GT(flat, 4096 + 2048);
}

TEST(DcBlocks, OutsideTheTableOrAnotherFunctionIsNotShortcut) {
  DcBlocks blocks;
  int16_t value = 0;
  EXPECT_FALSE(blocks.flatValue(0, 0, value));  // nothing learnt yet
  blocks.learn(&test::referenceIdct);
  EXPECT_TRUE(blocks.flatValue(-8, 0, value));
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(blocks.flatValue(2048, 0, value));
  EXPECT_FALSE(blocks.flatValue(-2049, 0, value));
  EXPECT_FALSE(blocks.flatValue(0, -1, value));
  EXPECT_FALSE(blocks.flatValue(0, 2, value));
  // A function that does not give flat blocks is always called.
  blocks.learn(&markFirst);
  EXPECT_FALSE(blocks.flatValue(-8, 0, value));
}

}  // namespace
}  // namespace brivane::video
