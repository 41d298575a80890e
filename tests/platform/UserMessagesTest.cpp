// SPDX-License-Identifier: GPL-2.0-or-later
// The fatal box ends the process, with exit code 0, after the sink showed it.
#include <gtest/gtest.h>

#include "platform/UserMessages.h"

namespace brivane::platform {

TEST(UserMessagesDeathTest, FatalBoxShowsItsTextThenEndsWithCodeZero) {
  EXPECT_EXIT(fatalBox("This processor lacks MMX."), testing::ExitedWithCode(0),
              "Brivane: This processor lacks MMX.");
  EXPECT_EXIT(fatalBox(), testing::ExitedWithCode(0),
              "Brivane: Unknow error. Brivane will be closed.");
}

}  // namespace brivane::platform
