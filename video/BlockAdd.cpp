// SPDX-License-Identifier: GPL-2.0-or-later
// Block addition and the intra offset-and-clamp, in SSE2 and plain C++.
#include "video/BlockAdd.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brivane::video {

#if defined(__SSE2__)

// Row y takes residual[8*y] to residual[8*y+7]: the eight pixels are widened to 16 bits by
// interleaving with zero, added with signed saturation and packed back with unsigned saturation,
// so pixel 250 with residual 10 stores 255 and pixel 5 with residual -20 stores 0.
void addBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* residual) {
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < 8; ++y) {
    __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * y));
    // Residuals are 16-bit; the sum saturates before the pack clamps to 0..255.
    __m128i sum = _mm_adds_epi16(_mm_unpacklo_epi8(p, zero), r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
    dst += stride;
  }
}

// The prediction in dst is ignored: each output is residual + 128 clamped to 0..255, so residual
// -200 stores 0 and residual 100 stores 228.
void putIntraBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* residual) {
  const __m128i offset = _mm_set1_epi16(128);
  for (int y = 0; y < 8; ++y) {
    __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * y));
    __m128i v = _mm_adds_epi16(r, offset);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
    dst += stride;
  }
}

void addFlat(uint8_t* dst, ptrdiff_t stride, int residual) {
  // Saturating byte steps up or down give the clamped sum without widening.
  const bool up = residual >= 0;
  // Capping the step at 255 loses nothing, as a step of 255 already drives every pixel to 0 or
  // 255; residual -300 gives step 255, and subtracting it leaves 0 everywhere.
  const __m128i step = _mm_set1_epi8(static_cast<char>(std::min(up ? residual : -residual, 255)));
  for (int y = 0; y < 8; ++y, dst += stride) {
    __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    p = up ? _mm_adds_epu8(p, step) : _mm_subs_epu8(p, step);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), p);
  }
}

void putIntraFlat(uint8_t* dst, ptrdiff_t stride, int residual) {
  // One byte serves all 64 positions: residual 200 gives 328, clamped to 255.
  const __m128i v = _mm_set1_epi8(static_cast<char>(std::clamp(residual + 128, 0, 255)));
  for (int y = 0; y < 8; ++y, dst += stride) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
}

#endif  // __SSE2__

namespace {
uint8_t clampPixel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
// Mirrors the SSE2 path's 16-bit saturating add before the final clamp to 0..255.
int saturate16(int v) { return std::clamp(v, -32768, 32767); }
}  // namespace

void addBlockPlain(uint8_t* dst, ptrdiff_t stride, const int16_t* residual) {
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x) dst[x] = clampPixel(saturate16(dst[x] + residual[8 * y + x]));
}

void putIntraBlockPlain(uint8_t* dst, ptrdiff_t stride, const int16_t* residual) {
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x) dst[x] = clampPixel(saturate16(residual[8 * y + x] + 128));
}

// The sum is clamped directly in int, which matches the SSE2 step cap: residual 1000 on pixel 10
// gives 255 either way.
void addFlatPlain(uint8_t* dst, ptrdiff_t stride, int residual) {
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x) dst[x] = clampPixel(dst[x] + residual);
}

void putIntraFlatPlain(uint8_t* dst, ptrdiff_t stride, int residual) {
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x) dst[x] = clampPixel(residual + 128);
}

#if !defined(__SSE2__)
// Without SSE2 the public names forward to the plain versions, so callers get the same results on
// either build.
void addBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* residual) {
  addBlockPlain(dst, stride, residual);
}
void putIntraBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* residual) {
  putIntraBlockPlain(dst, stride, residual);
}
void addFlat(uint8_t* dst, ptrdiff_t stride, int residual) { addFlatPlain(dst, stride, residual); }
void putIntraFlat(uint8_t* dst, ptrdiff_t stride, int residual) {
  putIntraFlatPlain(dst, stride, residual);
}
#endif

}  // namespace brivane::video
