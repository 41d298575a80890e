// SPDX-License-Identifier: GPL-2.0-or-later
// Checks of what a program printed on one of its streams.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace brivane::test {

// Success when printed contains expected. An empty expectation means that
// nothing was printed: every text contains the empty one, so a plain search
// would let any output through.
inline ::testing::AssertionResult printedAsExpected(const std::string& printed,
                                                    const std::string& expected) {
  if (expected.empty() ? printed.empty() : printed.find(expected) != std::string::npos)
    return ::testing::AssertionSuccess();
  if (expected.empty()) return ::testing::AssertionFailure() << "printed \"" << printed << "\"";
  return ::testing::AssertionFailure() << "\"" << expected << "\" not in \"" << printed << "\"";
}

}  // namespace brivane::test
