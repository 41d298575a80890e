// SPDX-License-Identifier: GPL-2.0-or-later
// Learning the flat results of an iDCT function for DC-only blocks.
#include "video/DcBlocks.h"

namespace brivane::video {

void DcBlocks::learn(IdctFunction fn) {
  if (fn == m_learnt) return;
  m_learnt = fn;
  for (int last = 0; last < 2; ++last) {
    for (int dc = -kDcRange; dc < kDcRange; ++dc) {
      alignas(16) int16_t block[64] = {};
      block[0] = static_cast<int16_t>(dc);
      block[63] = static_cast<int16_t>(last);
      if (fn) fn(block);
      bool flat = fn != nullptr && block[0] != kNotFlat;
      for (int i = 1; i < 64 && flat; ++i) flat = block[i] == block[0];
      m_values[static_cast<size_t>(last * 2 * kDcRange + dc + kDcRange)] =
          flat ? block[0] : kNotFlat;
    }
  }
}

}  // namespace brivane::video
