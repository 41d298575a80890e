// SPDX-License-Identifier: GPL-2.0-or-later
// A double-precision 8x8 inverse DCT for tests, rounded and clamped as the accuracy reference asks.
#pragma once

#include <cstdint>

namespace brivane::test {

void referenceIdct(int16_t* block);

}  // namespace brivane::test
