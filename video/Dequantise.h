// SPDX-License-Identifier: GPL-2.0-or-later
// Inverse quantisation of one coefficient, saturation and mismatch control, for the four kinds of
// coefficient blocks.
#pragma once

#include <cstdint>

namespace brivane::video {

// The four ways coefficients are read and reconstructed.
enum class Coefficients { Mpeg2Intra, Mpeg2NonIntra, Mpeg1Intra, Mpeg1NonIntra };

constexpr bool isIntra(Coefficients k) {
  return k == Coefficients::Mpeg2Intra || k == Coefficients::Mpeg1Intra;
}
constexpr bool isMpeg1(Coefficients k) {
  return k == Coefficients::Mpeg1Intra || k == Coefficients::Mpeg1NonIntra;
}

// Into the range the inverse DCT takes: -2048..2047.
inline int saturateCoefficient(int v) { return v < -2048 ? -2048 : (v > 2047 ? 2047 : v); }

// The coefficient of a decoded level (an AC level; intra DC has its own
// rule). scaled: the matrix weight times the quantiser scale (MPEG-2: the
// scale itself; MPEG-1: the quantiser_scale code).
template <Coefficients K>
inline int reconstructLevel(int level, int scaled) {
  if constexpr (K == Coefficients::Mpeg2Intra) {
    // Signed: the division truncates toward zero just as the magnitude is rounded down.
    return saturateCoefficient(level * scaled / 16);
  } else if constexpr (K == Coefficients::Mpeg2NonIntra) {
    // (2 |level| + 1) with the level's sign.
    return saturateCoefficient((2 * level + ((level >> 31) | 1)) * scaled / 32);
  } else {
    int a = level < 0 ? -level : level;
    int mag = K == Coefficients::Mpeg1Intra ? (a * scaled) >> 3 : ((2 * a + 1) * scaled) >> 4;
    // MPEG-1 makes every value odd, toward zero.
    if (mag && !(mag & 1)) mag -= 1;
    return saturateCoefficient(level < 0 ? -mag : mag);
  }
}

// MPEG-2 mismatch control: when the sum of a block's coefficients is even,
// the last coefficient's lowest bit is toggled, so that encoder and decoder
// transforms cannot drift apart on the same even sums.
inline void controlMismatch(int sum, int16_t* block) {
  if ((sum & 1) == 0) block[63] ^= 1;
}

}  // namespace brivane::video
