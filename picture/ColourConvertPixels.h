// SPDX-License-Identifier: GPL-2.0-or-later
// The per-sample arithmetic of the conversion kernels, shared by the plain
// kernels and the row tails of the SIMD ones so both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "picture/FrameBuffer.h"

namespace brivane::colour {

// One output pixel B, G, R, 0 from Y, Cb, Cr (13-bit fixed point, arithmetic
// shift, clamped).
inline void yuvToBgr0(uint8_t* o, int32_t y, int32_t cb, int32_t cr) {
  const int32_t yy = y - 16, u = cb - 128, v = cr - 128;
  const int32_t base = 9539 * yy + 4096;
  o[0] = clipSample((base + 16525 * u) >> 13);
  o[1] = clipSample((base - 3209 * u - 6660 * v) >> 13);
  o[2] = clipSample((base + 13075 * v) >> 13);
  o[3] = 0;
}

// o[i] = (wa * a[i] + wb * b[i] + 2^(shift-1)) >> shift for i in from..w-1.
inline void blendRowTail(uint8_t* o, const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb,
                         int32_t shift, size_t from, size_t w) {
  const int32_t round = 1 << (shift - 1);
  for (size_t i = from; i < w; ++i)
    o[i] = static_cast<uint8_t>((wa * a[i] + wb * b[i] + round) >> shift);
}

// Samples from..srcWidth-1 of one row of horizontal upsampling: interpolated
// up to `interpolated`, doubled after it.
inline void upsampleRowTail(uint8_t* o, const uint8_t* c, int32_t from, int32_t interpolated,
                            int32_t srcWidth) {
  int32_t i = from;
  for (; i < interpolated; ++i) {
    o[2 * i] = c[i];
    o[2 * i + 1] = static_cast<uint8_t>((c[i] + c[i + 1] + 1) >> 1);
  }
  for (; i < srcWidth; ++i) o[2 * i] = o[2 * i + 1] = c[i];
}

inline void packYuy2Tail(uint8_t* o, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                         size_t from, size_t pairs) {
  for (size_t i = from; i < pairs; ++i) {
    o[4 * i + 0] = y[2 * i];
    o[4 * i + 1] = cb[i];
    o[4 * i + 2] = y[2 * i + 1];
    o[4 * i + 3] = cr[i];
  }
}

// Vertical 4:2:0 -> 4:2:2 upsampling of one plane: which rows are blended
// with which weights. blendRow(o, a, wa, b, wb, shift, width) does the
// samples.
template <class BlendRow>
void upsampleVerticalRows(uint8_t* dst, const uint8_t* src, int32_t width, int32_t srcRows,
                          bool progressive, BlendRow blendRow) {
  const size_t w = static_cast<size_t>(width);
  auto row = [&](int32_t r) { return src + static_cast<size_t>(r) * w; };
  auto out = [&](int32_t r) { return dst + static_cast<size_t>(r) * w; };
  if (srcRows <= 0) return;
  if (progressive || srcRows < 2) {
    // Output rows 2k and 2k+1 lie a quarter row above and below input row k;
    // the first and the last input rows are kept as they are.
    const int32_t last = srcRows - 1;
    for (int32_t k = 0; k <= last; ++k) {
      if (k == 0)
        std::memcpy(out(0), row(0), w);
      else
        blendRow(out(2 * k), row(k), 3, row(k - 1), 1, 2, w);
      if (k == last)
        std::memcpy(out(2 * k + 1), row(k), w);
      else
        blendRow(out(2 * k + 1), row(k), 3, row(k + 1), 1, 2, w);
    }
    return;
  }
  // Interlaced: each top/bottom pair gives four rows, each interpolated
  // within its own field. At the picture's edges the pair's top row stands
  // in for the missing neighbours.
  const int32_t pairs = srcRows / 2;
  for (int32_t p = 0; p < pairs; ++p) {
    const uint8_t* t = row(2 * p);
    const uint8_t* b = row(2 * p + 1);
    const bool first = p == 0, last = p == pairs - 1;
    const uint8_t* tPrev = first ? t : row(2 * p - 2);
    const uint8_t* bPrev = first ? t : row(2 * p - 1);
    const uint8_t* tNext = last ? t : row(2 * p + 2);
    const uint8_t* bNext = last ? t : row(2 * p + 3);
    if (first)
      std::memcpy(out(4 * p), t, w);
    else
      blendRow(out(4 * p), t, 7, tPrev, 1, 3, w);
    blendRow(out(4 * p + 1), b, 5, bPrev, 3, 3, w);
    if (last)
      std::memcpy(out(4 * p + 2), t, w);
    else
      blendRow(out(4 * p + 2), t, 5, tNext, 3, 3, w);
    blendRow(out(4 * p + 3), b, 7, bNext, 1, 3, w);
  }
  // An odd row left over (odd chroma height) is doubled.
  if (srcRows & 1) {
    std::memcpy(out(2 * srcRows - 2), row(srcRows - 1), w);
    std::memcpy(out(2 * srcRows - 1), row(srcRows - 1), w);
  }
}

}  // namespace brivane::colour
