// SPDX-License-Identifier: GPL-2.0-or-later
// The growable array: growth by one element and clamped index access.
#include <gtest/gtest.h>

#include "base/GrowableArray.h"

namespace brivane {
namespace {

TEST(GrowableArray, AppendsAndClampsIndexes) {
  GrowableArray<int32_t> a;
  EXPECT_EQ(a[0], 0);  // an empty array gives a zero element, never a crash
  EXPECT_EQ(a[-3], 0);
  for (int32_t v : {10, 20, 30}) ASSERT_TRUE(a.append(v));
  EXPECT_EQ(a.count(), 3);
  struct Case {
    int32_t index, value;
  };
  for (const auto& c :
       {Case{0, 10}, Case{2, 30}, Case{3, 30}, Case{1000, 30}, Case{-1, 10}, Case{INT32_MIN, 10}})
    EXPECT_EQ(a[c.index], c.value) << c.index;
  int32_t sum = 0;
  for (int32_t v : a) sum += v;
  EXPECT_EQ(sum, 60);
  a.clear();
  EXPECT_TRUE(a.empty());
}

}  // namespace
}  // namespace brivane
