// SPDX-License-Identifier: GPL-2.0-or-later
// sse2.idct.plugin: a fixed-point 8x8 inverse DCT on SSE2, eight columns at a
// time, accurate to IEEE 1180-1990.
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "plugin-api/idct.h"

namespace {

// The one-dimensional transform is x[n] = sum over k of basis(k, n) X[k], with
// basis(k, n) = c(k)/2 cos((2n+1) k pi / 16). Splitting k into even and odd
// halves gives x[n] = e[n] + o[n] and x[7-n] = e[n] - o[n] for n = 0..3, so
// each pass needs 12 multiply-add pairs per four lanes (the even half shares
// its sums between outputs).
//
// Weights are basis values scaled by 2^15 (the largest, 0.4904, still fits a
// signed 16-bit lane). The first pass keeps 4 fraction bits in its 16-bit
// results: intermediate values of real blocks stay below 1100 in magnitude,
// so 16 x 1100 fits, and those bits hold the rounding error low enough for
// the accuracy rules. The second pass rounds to whole numbers.
constexpr int kFractionBits = 4;
constexpr int kPass1Shift = 15 - kFractionBits;
constexpr int kPass2Shift = 15 + kFractionBits;

struct Weights {
  // even: (X0, X4) weights of outputs 0 and 1, (X2, X6) weights of outputs 0
  // and 1; odd[n]: (X1, X3) and (X5, X7) weights of output n.
  __m128i even[4];
  __m128i odd[4][2];
  Weights() {
    const double pi = 3.14159265358979323846;
    auto w = [&](int k, int n) -> int32_t {
      const double b = (k == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * n + 1) * k * pi / 16.0);
      return static_cast<int32_t>(std::lround(b * 32768.0));
    };
    auto both = [](int32_t lo, int32_t hi) {
      return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFFu)));
    };
    even[0] = both(w(0, 0), w(4, 0));
    even[1] = both(w(0, 1), w(4, 1));
    even[2] = both(w(2, 0), w(6, 0));
    even[3] = both(w(2, 1), w(6, 1));
    for (int n = 0; n < 4; ++n) {
      odd[n][0] = both(w(1, n), w(3, n));
      odd[n][1] = both(w(5, n), w(7, n));
    }
  }
};
const Weights kWeights;

// One-dimensional transform down the eight registers (register k holds
// frequency k of eight independent columns), results rounded and shifted.
// The even half needs only two distinct (X0, X4) and two (X2, X6) sums:
// e0 = a0 + b0, e3 = a0 - b0, e1 = a1 + b1, e2 = a1 - b1.
template <int Shift>
inline void transformColumns(__m128i r[8]) {
  const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
  const __m128i p04lo = _mm_unpacklo_epi16(r[0], r[4]), p04hi = _mm_unpackhi_epi16(r[0], r[4]);
  const __m128i p26lo = _mm_unpacklo_epi16(r[2], r[6]), p26hi = _mm_unpackhi_epi16(r[2], r[6]);
  const __m128i p13lo = _mm_unpacklo_epi16(r[1], r[3]), p13hi = _mm_unpackhi_epi16(r[1], r[3]);
  const __m128i p57lo = _mm_unpacklo_epi16(r[5], r[7]), p57hi = _mm_unpackhi_epi16(r[5], r[7]);
  const __m128i a0lo = _mm_add_epi32(_mm_madd_epi16(p04lo, kWeights.even[0]), round);
  const __m128i a0hi = _mm_add_epi32(_mm_madd_epi16(p04hi, kWeights.even[0]), round);
  const __m128i a1lo = _mm_add_epi32(_mm_madd_epi16(p04lo, kWeights.even[1]), round);
  const __m128i a1hi = _mm_add_epi32(_mm_madd_epi16(p04hi, kWeights.even[1]), round);
  const __m128i b0lo = _mm_madd_epi16(p26lo, kWeights.even[2]), b0hi = _mm_madd_epi16(p26hi, kWeights.even[2]);
  const __m128i b1lo = _mm_madd_epi16(p26lo, kWeights.even[3]), b1hi = _mm_madd_epi16(p26hi, kWeights.even[3]);
  const __m128i eLo[4] = {_mm_add_epi32(a0lo, b0lo), _mm_add_epi32(a1lo, b1lo), _mm_sub_epi32(a1lo, b1lo),
                          _mm_sub_epi32(a0lo, b0lo)};
  const __m128i eHi[4] = {_mm_add_epi32(a0hi, b0hi), _mm_add_epi32(a1hi, b1hi), _mm_sub_epi32(a1hi, b1hi),
                          _mm_sub_epi32(a0hi, b0hi)};
  for (int n = 0; n < 4; ++n) {
    const __m128i* w = kWeights.odd[n];
    const __m128i oLo = _mm_add_epi32(_mm_madd_epi16(p13lo, w[0]), _mm_madd_epi16(p57lo, w[1]));
    const __m128i oHi = _mm_add_epi32(_mm_madd_epi16(p13hi, w[0]), _mm_madd_epi16(p57hi, w[1]));
    r[n] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(eLo[n], oLo), Shift),
                           _mm_srai_epi32(_mm_add_epi32(eHi[n], oHi), Shift));
    r[7 - n] = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(eLo[n], oLo), Shift),
                               _mm_srai_epi32(_mm_sub_epi32(eHi[n], oHi), Shift));
  }
}

inline void transpose(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

void transformSse2(int16_t* block) {
  __m128i* rows = reinterpret_cast<__m128i*>(block);
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(rows + i);
  transformColumns<kPass1Shift>(r);  // vertical frequencies -> rows
  transpose(r);
  transformColumns<kPass2Shift>(r);  // horizontal frequencies -> columns
  transpose(r);
  const __m128i low = _mm_set1_epi16(-256), high = _mm_set1_epi16(255);
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(rows + i, _mm_max_epi16(_mm_min_epi16(r[i], high), low));
}

int32_t getCount() { return 1; }

void describe(int32_t index, IdctPluginInfo* info) {
  if (index != 0 || !info) return;
  std::memset(info, 0, sizeof *info);
  std::strncpy(reinterpret_cast<char*>(info->description), "SSE2, 16-bit fixed point", IDCT_DESCRIPTION_BYTES - 1);
  info->transform = transformSse2;
  info->requirements = IDCT_REQ_SSE2;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void rvGetPluginFunc(IdctPluginFuncs* funcs) {
  if (!funcs) return;
  funcs->getCount = getCount;
  funcs->describe = describe;
}
