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
// each pass needs 16 multiply-add pairs per four lanes.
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
  // pair[n][0]: (X0, X2) weights for output n; [1]: (X4, X6); [2]: (X1, X3); [3]: (X5, X7).
  __m128i pair[4][4];
  Weights() {
    const double pi = 3.14159265358979323846;
    auto w = [&](int k, int n) -> int32_t {
      const double b = (k == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * n + 1) * k * pi / 16.0);
      return static_cast<int32_t>(std::lround(b * 32768.0));
    };
    auto both = [](int32_t lo, int32_t hi) {
      return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFFu)));
    };
    for (int n = 0; n < 4; ++n) {
      pair[n][0] = both(w(0, n), w(2, n));
      pair[n][1] = both(w(4, n), w(6, n));
      pair[n][2] = both(w(1, n), w(3, n));
      pair[n][3] = both(w(5, n), w(7, n));
    }
  }
};
const Weights kWeights;

// One-dimensional transform down the eight registers (register k holds
// frequency k of eight independent columns), results rounded and shifted.
template <int Shift>
inline void transformColumns(__m128i r[8]) {
  const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
  const __m128i p02lo = _mm_unpacklo_epi16(r[0], r[2]), p02hi = _mm_unpackhi_epi16(r[0], r[2]);
  const __m128i p46lo = _mm_unpacklo_epi16(r[4], r[6]), p46hi = _mm_unpackhi_epi16(r[4], r[6]);
  const __m128i p13lo = _mm_unpacklo_epi16(r[1], r[3]), p13hi = _mm_unpackhi_epi16(r[1], r[3]);
  const __m128i p57lo = _mm_unpacklo_epi16(r[5], r[7]), p57hi = _mm_unpackhi_epi16(r[5], r[7]);
  for (int n = 0; n < 4; ++n) {
    const __m128i* w = kWeights.pair[n];
    const __m128i eLo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p02lo, w[0]), _mm_madd_epi16(p46lo, w[1])), round);
    const __m128i eHi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p02hi, w[0]), _mm_madd_epi16(p46hi, w[1])), round);
    const __m128i oLo = _mm_add_epi32(_mm_madd_epi16(p13lo, w[2]), _mm_madd_epi16(p57lo, w[3]));
    const __m128i oHi = _mm_add_epi32(_mm_madd_epi16(p13hi, w[2]), _mm_madd_epi16(p57hi, w[3]));
    r[n] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(eLo, oLo), Shift),
                           _mm_srai_epi32(_mm_add_epi32(eHi, oHi), Shift));
    r[7 - n] = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(eLo, oLo), Shift),
                               _mm_srai_epi32(_mm_sub_epi32(eHi, oHi), Shift));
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
