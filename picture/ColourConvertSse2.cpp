// SPDX-License-Identifier: GPL-2.0-or-later
// SSE2 conversion kernels: the same arithmetic as the plain ones, 8 or 16
// samples at a time, with the row tails done one sample at a time.
#include "picture/ColourConvert.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <algorithm>

#include "picture/ColourConvertPixels.h"

namespace brivane {

namespace {

// o = (wa * a + wb * b + 2^(shift-1)) >> shift, per byte; 16-bit lanes never
// overflow (7 * 255 + 255 + 4 < 2^15).
void blendRow(uint8_t* o, const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb, int32_t shift,
              size_t w) {
  // Zero bytes that widen 8-bit samples into 16-bit lanes in the unpacks below.
  const __m128i zero = _mm_setzero_si128();
  const __m128i va16 = _mm_set1_epi16(static_cast<int16_t>(wa)),
                vb16 = _mm_set1_epi16(static_cast<int16_t>(wb));
  const __m128i round = _mm_set1_epi16(static_cast<int16_t>(1 << (shift - 1)));
  // _mm_srl_epi16 takes its shift count from the low 64 bits of a register. A logical shift is
  // enough because every weighted sum here is non-negative.
  const __m128i count = _mm_cvtsi32_si128(shift);
  size_t i = 0;
  // Handles 16 samples per pass, as two groups of eight 16-bit lanes. The last w % 16 samples go
  // to blendRowTail. For example, w = 360 gives 22 passes covering samples 0..351, and the tail
  // does 352..359.
  for (; i + 16 <= w; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), va16),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), vb16));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), va16),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), vb16));
    lo = _mm_srl_epi16(_mm_add_epi16(lo, round), count);
    hi = _mm_srl_epi16(_mm_add_epi16(hi, round), count);
    // _mm_packus_epi16 saturates to 0..255. With the weights upsampleVerticalRows passes, wa + wb
    // equals 2^shift (4 with shift 2, 8 with shift 3), so every result already fits in a byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(lo, hi));
  }
  colour::blendRowTail(o, a, wa, b, wb, shift, i, w);
}

// Passes this file's SIMD blendRow as the BlendRow argument, so the choice of rows and weights is
// the same template the plain kernels use, and only the per-sample work differs.
void upsampleVerticalSse2(uint8_t* dst, const uint8_t* src, int32_t width, int32_t srcRows,
                          bool progressive) {
  colour::upsampleVerticalRows(dst, src, width, srcRows, progressive, blendRow);
}

void upsampleHorizontalSse2(uint8_t* dst, const uint8_t* src, int32_t srcWidth, int32_t rows) {
  // The last 8 input samples of a row are doubled rather than interpolated, and a row of 8 or
  // fewer is doubled entirely. For example, srcWidth = 360 gives interpolated = 352: the loop
  // covers i = 0..351 in 22 passes, and the tail doubles 352..359.
  const int32_t interpolated = std::max(srcWidth - 8, 0);
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* c = src + static_cast<size_t>(r) * static_cast<size_t>(srcWidth);
    uint8_t* o = dst + static_cast<size_t>(r) * static_cast<size_t>(srcWidth) * 2;
    int32_t i = 0;
    // c[i + 16] is still inside the row while i + 16 <= srcWidth - 8.
    for (; i + 16 <= interpolated; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      // _mm_avg_epu8 computes (a + b + 1) >> 1 per byte, the same rounding as upsampleRowTail.
      const __m128i mean =
          _mm_avg_epu8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i + 1)));
      // Interleaving c[i] with its mean produces output bytes 2i and 2i + 1. Sixteen inputs yield
      // 32 outputs, stored in two halves.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm_unpacklo_epi8(a, mean));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i + 16), _mm_unpackhi_epi8(a, mean));
    }
    colour::upsampleRowTail(o, c, i, interpolated, srcWidth);
  }
}

void yuvToRgb32Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                    int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  const __m128i zero = _mm_setzero_si128();
  // The offsets turn Y into Y - 16 and Cb, Cr into values centred on 0, as yuvToBgr0 does.
  const __m128i offY = _mm_set1_epi16(16), offC = _mm_set1_epi16(128), one = _mm_set1_epi16(1);
  const __m128i rounding = _mm_set1_epi32(4096);
  // Coefficient pairs for _mm_madd_epi16 on interleaved (a, b) samples.
  const __m128i kBlue = _mm_set1_epi32((16525 << 16) | 9539);  // Y', U'
  const __m128i kRed = _mm_set1_epi32((13075 << 16) | 9539);   // Y', V'
  const __m128i kGreenYU =
      _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(-3209) << 16) | 9539u));
  // Pairing (V', 1) with (-6660, 4096) carries the rounding constant inside the madd. Adding it to
  // the kGreenYU product gives 9539·Y' - 3209·U' - 6660·V' + 4096, the plain green sum.
  const __m128i kGreenV1 =
      _mm_set1_epi32(static_cast<int32_t>((4096u << 16) | static_cast<uint16_t>(-6660)));
  for (int32_t r = 0; r < height; ++r) {
    const size_t in = static_cast<size_t>(r) * w;
    // Picture row r is written to buffer row height - 1 - r, so the output is bottom-up.
    uint8_t* o = dst + static_cast<size_t>(height - 1 - r) * w * 4;
    size_t i = 0;
    // Eight pixels per pass; _mm_loadl_epi64 reads exactly 8 bytes from each plane.
    for (; i + 8 <= w; i += 8) {
      const __m128i yy = _mm_sub_epi16(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + in + i)), zero),
          offY);
      const __m128i u = _mm_sub_epi16(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + in + i)), zero),
          offC);
      const __m128i v = _mm_sub_epi16(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + in + i)), zero),
          offC);
      // The lo halves hold pixels 0..3 and the hi halves pixels 4..7, each as interleaved (a, b)
      // pairs for madd.
      const __m128i yuLo = _mm_unpacklo_epi16(yy, u), yuHi = _mm_unpackhi_epi16(yy, u);
      const __m128i yvLo = _mm_unpacklo_epi16(yy, v), yvHi = _mm_unpackhi_epi16(yy, v);
      const __m128i v1Lo = _mm_unpacklo_epi16(v, one), v1Hi = _mm_unpackhi_epi16(v, one);
      // An arithmetic shift by 13, matching the signed >> 13 in yuvToBgr0.
      auto shift = [](__m128i x) { return _mm_srai_epi32(x, 13); };
      const __m128i b =
          _mm_packs_epi32(shift(_mm_add_epi32(_mm_madd_epi16(yuLo, kBlue), rounding)),
                          shift(_mm_add_epi32(_mm_madd_epi16(yuHi, kBlue), rounding)));
      const __m128i rr =
          _mm_packs_epi32(shift(_mm_add_epi32(_mm_madd_epi16(yvLo, kRed), rounding)),
                          shift(_mm_add_epi32(_mm_madd_epi16(yvHi, kRed), rounding)));
      const __m128i g = _mm_packs_epi32(
          shift(_mm_add_epi32(_mm_madd_epi16(yuLo, kGreenYU), _mm_madd_epi16(v1Lo, kGreenV1))),
          shift(_mm_add_epi32(_mm_madd_epi16(yuHi, kGreenYU), _mm_madd_epi16(v1Hi, kGreenV1))));
      // Saturating packs clamp to 0..255 exactly as the plain clip does.
      const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
      // Interleaving R with zero bytes and then unpacking 16-bit (B, G) with (R, 0) yields B G R 0
      // per pixel, four pixels per store.
      const __m128i r0 = _mm_unpacklo_epi8(_mm_packus_epi16(rr, rr), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i), _mm_unpacklo_epi16(bg, r0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i + 16), _mm_unpackhi_epi16(bg, r0));
    }
    // Remaining w % 8 pixels use the shared per-pixel formula.
    for (; i < w; ++i) colour::yuvToBgr0(o + 4 * i, y[in + i], cb[in + i], cr[in + i]);
  }
}

void packYuy2Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                  int32_t width, int32_t height) {
  // One Cb and one Cr sample per pair of Y samples; an odd last Y column is not packed.
  const size_t pairs = static_cast<size_t>(width / 2);
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* yr = y + static_cast<size_t>(r) * static_cast<size_t>(width);
    const uint8_t* br = cb + static_cast<size_t>(r) * pairs;
    const uint8_t* rr = cr + static_cast<size_t>(r) * pairs;
    uint8_t* o = dst + static_cast<size_t>(r) * static_cast<size_t>(width) * 2;
    size_t i = 0;
    // Eight pairs per pass. The 16 Y bytes are interleaved with Cb, Cr pairs to give Y0 Cb Y1 Cr.
    for (; i + 8 <= pairs; i += 8) {
      const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + 2 * i));
      const __m128i uv =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(br + i)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rr + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i), _mm_unpacklo_epi8(yy, uv));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i + 16), _mm_unpackhi_epi8(yy, uv));
    }
    colour::packYuy2Tail(o, yr, br, rr, i, pairs);
  }
}

// Initialiser order follows the ColourKernels fields.
const ColourKernels kSse2{upsampleVerticalSse2, upsampleHorizontalSse2, yuvToRgb32Sse2,
                          packYuy2Sse2};

}  // namespace

const ColourKernels* sse2ColourKernels() { return &kSse2; }

}  // namespace brivane

#else

namespace brivane {
// Without SSE2 at build time no table exists, and callers fall back to the plain kernels.
const ColourKernels* sse2ColourKernels() { return nullptr; }
}  // namespace brivane

#endif
