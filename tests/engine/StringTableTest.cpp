// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "engine/StringTable.h"

namespace brivane {

TEST(StringTable, KnownIdsAndFormatting) {
  EXPECT_STREQ(lookupText(227), "An error ocurred when opening the file");
  EXPECT_STREQ(lookupText(12345), "");  // unknown ids give an empty text
  EXPECT_EQ(formatText(197, "/tmp/a.mpg"), "No appropriate plugin can open this file /tmp/a.mpg!");
}

}  // namespace brivane
