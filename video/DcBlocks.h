// SPDX-License-Identifier: GPL-2.0-or-later
// Blocks whose only coefficients are the DC (and the mismatch bit): their transform learnt once per
// iDCT function, then reused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brivane::video {

// The 8x8 inverse DCT in place: 64 coefficients in natural order in, sample differences out.
using IdctFunction = void (*)(int16_t*);

// Most coded blocks of real streams carry a DC coefficient and nothing else
// but, in MPEG-2, the mismatch bit in the last position. Whatever the iDCT
// function, such a block depends on two numbers only, so the function is run
// on every one of them once and its results kept where they are flat (one
// sample difference for all 64 positions). Reconstruction then adds that
// value instead of transforming: the same samples as the function gives,
// bit for bit, since they are the function's own results.
class DcBlocks {
 public:
  DcBlocks() { m_values.fill(kNotFlat); }

  // Learns from fn (a pure function of the block); cheap when fn is the one
  // learnt last.
  void learn(IdctFunction fn);

  // For a block of DC value dc (-2048..2047) and last coefficient last (0 or
  // 1), all others 0: the sample difference the function gives at every
  // position, or false when its result is not flat (the block must then be
  // transformed).
  bool flatValue(int dc, int last, int16_t& value) const {
    if (dc < -kDcRange || dc >= kDcRange || (last & ~1)) return false;
    const int16_t v = m_values[static_cast<size_t>(last * 2 * kDcRange + dc + kDcRange)];
    if (v == kNotFlat) return false;
    value = v;
    return true;
  }

 private:
  static constexpr int kDcRange = 2048;
  static constexpr int16_t kNotFlat = INT16_MIN;
  IdctFunction m_learnt = nullptr;
  std::array<int16_t, 4 * kDcRange> m_values{};  // [last][dc + kDcRange]
};

}  // namespace brivane::video
