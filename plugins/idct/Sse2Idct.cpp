// SPDX-License-Identifier: GPL-2.0-or-later
// sse2.idct.plugin: two fixed-point 8x8 inverse DCTs on SSE2, both accurate to
// IEEE 1180-1990.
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
      const double b =
          (k == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * n + 1) * k * pi / 16.0);
      return static_cast<int32_t>(std::lround(b * 32768.0));
    };
    auto both = [](int32_t lo, int32_t hi) {
      return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) |
                                                 (static_cast<uint32_t>(lo) & 0xFFFFu)));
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
  const __m128i b0lo = _mm_madd_epi16(p26lo, kWeights.even[2]),
                b0hi = _mm_madd_epi16(p26hi, kWeights.even[2]);
  const __m128i b1lo = _mm_madd_epi16(p26lo, kWeights.even[3]),
                b1hi = _mm_madd_epi16(p26hi, kWeights.even[3]);
  const __m128i eLo[4] = {_mm_add_epi32(a0lo, b0lo), _mm_add_epi32(a1lo, b1lo),
                          _mm_sub_epi32(a1lo, b1lo), _mm_sub_epi32(a0lo, b0lo)};
  const __m128i eHi[4] = {_mm_add_epi32(a0hi, b0hi), _mm_add_epi32(a1hi, b1hi),
                          _mm_sub_epi32(a1hi, b1hi), _mm_sub_epi32(a0hi, b0hi)};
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
  for (int i = 0; i < 8; ++i)
    _mm_storeu_si128(rows + i, _mm_max_epi16(_mm_min_epi16(r[i], high), low));
}

// The faster function: one pass along each row with 32-bit sums, then one
// pass down the columns in 16-bit lanes through a factored butterfly, with no
// transposes at all.
//
// The column pass factors the odd half with tangents: with Ck = cos(k pi/16),
// Tk = tan(k pi/16) and inputs pre-scaled by their outer cosine,
//   p1 = x1 + T1 x7, p7 = T1 x1 - x7, p3 = x3 + T3 x5, p5 = T3 x3 - x5,
//   o0 = p1 + p3, o3 = p7 - p5, o1 = C4 (p1 - p3 + p7 + p5),
//   o2 = C4 (p1 - p3 - p7 - p5),
// which follows from C1 + C7 = 2 C4 C3 and its like; the even half is
//   a0, a1 = x0 +- x4, b0 = x2 + T2 x6, b1 = T2 x2 - x6.
// The outer cosines (C4 for rows 0 and 4, C1 for 1 and 7, C2 for 2 and 6, C3
// for 3 and 5) and the 1/2 of the orthonormal basis go into the row weights,
// so the column pass multiplies only by T1, T2, T3 and C4.
//
// The row pass keeps kFastFraction fraction bits: enough that the column
// pass's 16-bit products stay well inside the accuracy rules, few enough
// that 16-bit lanes hold every intermediate of blocks whose results lie
// within about +-350, which real pictures and residuals do; beyond that the
// sums saturate and the block comes out wrong, as it was already unusable.
constexpr int kFastFraction = 6;
constexpr int kRowScaleBits = 17;  // the largest weight, 0.2405, times 2^17 still fits
constexpr int kRowShift = kRowScaleBits - kFastFraction;

struct FastWeights {
  // Per row v: (X0, X2), (X4, X6), (X1, X3), (X5, X7) weights of outputs 0-3.
  __m128i row[8][4];
  __m128i rounding[8];
  __m128i t1, t2, t3MinusOne, c4MinusOne;
  __m128i nudgeT1, nudgeT2, nudgeT3, nudgeC4;
  FastWeights() {
    const double pi = 3.14159265358979323846;
    auto c = [&](int k) { return std::cos(k * pi / 16.0); };
    const double outer[8] = {c(4), c(1), c(2), c(3), c(4), c(3), c(2), c(1)};
    for (int v = 0; v < 8; ++v) {
      auto w = [&](int k, int n) -> uint32_t {
        const double b =
            (k == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * n + 1) * k * pi / 16.0);
        return static_cast<uint32_t>(std::lround(b * outer[v] * 0.5 * (1 << kRowScaleBits))) &
               0xFFFFu;
      };
      auto pairs = [&](int lo, int hi) {
        return _mm_setr_epi32(static_cast<int32_t>(w(lo, 0) | w(hi, 0) << 16),
                              static_cast<int32_t>(w(lo, 1) | w(hi, 1) << 16),
                              static_cast<int32_t>(w(lo, 2) | w(hi, 2) << 16),
                              static_cast<int32_t>(w(lo, 3) | w(hi, 3) << 16));
      };
      row[v][0] = pairs(0, 2);
      row[v][1] = pairs(4, 6);
      row[v][2] = pairs(1, 3);
      row[v][3] = pairs(5, 7);
      // Row 0 feeds every output with weight one, so it carries the half
      // that rounds the column pass's results instead of its own: rounding
      // it first as well would round its exact halves up twice, a drift of
      // half a fraction step in every output.
      rounding[v] =
          _mm_set1_epi32(v == 0 ? 1 << (kRowShift + kFastFraction - 1) : 1 << (kRowShift - 1));
    }
    // Each multiplier k in 16 fraction bits, and its nudge: the integer
    // nearest 2^15 / k.
    auto setBoth = [](double x, __m128i& k, __m128i& nudge) {
      const long q = std::lround(x * 65536.0);
      k = _mm_set1_epi16(static_cast<int16_t>(q));
      nudge = _mm_set1_epi16(static_cast<int16_t>(std::lround(32768.0 / static_cast<double>(q))));
    };
    setBoth(std::tan(pi / 16.0), t1, nudgeT1);
    setBoth(std::tan(2 * pi / 16.0), t2, nudgeT2);
    setBoth(std::tan(3 * pi / 16.0) - 1.0, t3MinusOne, nudgeT3);
    setBoth(c(4) - 1.0, c4MinusOne, nudgeC4);
  }
};
const FastWeights kFast;

inline __m128i fastRow(__m128i x, int v) {
  // Words to (X0, X2), (X1, X3), (X4, X6), (X5, X7), each pair then spread
  // over all four lanes for the multiply-adds.
  x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
  x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i* w = kFast.row[v];
  const __m128i e = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(x, 0x00), w[0]),
                                                _mm_madd_epi16(_mm_shuffle_epi32(x, 0xAA), w[1])),
                                  kFast.rounding[v]);
  const __m128i o = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(x, 0x55), w[2]),
                                  _mm_madd_epi16(_mm_shuffle_epi32(x, 0xFF), w[3]));
  // Outputs 0-3, then 7-6-5-4 turned round.
  const __m128i y = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(e, o), kRowShift),
                                    _mm_srai_epi32(_mm_sub_epi32(e, o), kRowShift));
  return _mm_shufflehi_epi16(y, _MM_SHUFFLE(0, 1, 2, 3));
}

// The column pass over x[0..7] (x[4..7] taken as zero unless Upper), stored
// rounded and saturated. Dropping the zero terms changes no bit: a product
// with zero is zero and a saturating add of zero changes nothing.
template <bool Upper>
inline void fastColumns(const __m128i x[8], __m128i* rows) {
  // pmulhw keeps the high half of x k, which floors x k / 2^16. Adding a
  // small integer whose product with k is about 2^15 to x first makes it
  // round instead: floored products would drift the outputs by a few
  // hundredths on average, by different amounts for sparse and dense
  // blocks, past the accuracy rules' mean-error limits. A zero x still gives
  // zero. Tangent and cosine above one half go as (k - 1) x + x.
  auto t1 = [](__m128i a) { return _mm_mulhi_epi16(_mm_add_epi16(a, kFast.nudgeT1), kFast.t1); };
  auto t2 = [](__m128i a) { return _mm_mulhi_epi16(_mm_add_epi16(a, kFast.nudgeT2), kFast.t2); };
  auto t3 = [](__m128i a) {
    return _mm_adds_epi16(_mm_mulhi_epi16(_mm_add_epi16(a, kFast.nudgeT3), kFast.t3MinusOne), a);
  };
  auto c4 = [](__m128i a) {
    return _mm_adds_epi16(_mm_mulhi_epi16(_mm_add_epi16(a, kFast.nudgeC4), kFast.c4MinusOne), a);
  };
  __m128i p1 = x[1], p3 = x[3], b0 = x[2], a0 = x[0], a1 = x[0];
  __m128i p7 = t1(x[1]), p5 = t3(x[3]), b1 = t2(x[2]);
  if constexpr (Upper) {
    p1 = _mm_adds_epi16(p1, t1(x[7]));
    p7 = _mm_subs_epi16(p7, x[7]);
    p3 = _mm_adds_epi16(p3, t3(x[5]));
    p5 = _mm_subs_epi16(p5, x[5]);
    b0 = _mm_adds_epi16(b0, t2(x[6]));
    b1 = _mm_subs_epi16(b1, x[6]);
    a0 = _mm_adds_epi16(x[0], x[4]);
    a1 = _mm_subs_epi16(x[0], x[4]);
  }
  const __m128i e0 = _mm_adds_epi16(a0, b0), e3 = _mm_subs_epi16(a0, b0);
  const __m128i e1 = _mm_adds_epi16(a1, b1), e2 = _mm_subs_epi16(a1, b1);
  const __m128i o0 = _mm_adds_epi16(p1, p3), o3 = _mm_subs_epi16(p7, p5);
  const __m128i u = _mm_subs_epi16(p1, p3), v = _mm_adds_epi16(p7, p5);
  const __m128i o1 = c4(_mm_adds_epi16(u, v)), o2 = c4(_mm_subs_epi16(u, v));

  const __m128i low = _mm_set1_epi16(-256), high = _mm_set1_epi16(255);
  auto put = [&](int n, __m128i y) {
    _mm_storeu_si128(rows + n,
                     _mm_max_epi16(_mm_min_epi16(_mm_srai_epi16(y, kFastFraction), high), low));
  };
  put(0, _mm_adds_epi16(e0, o0));
  put(7, _mm_subs_epi16(e0, o0));
  put(1, _mm_adds_epi16(e1, o1));
  put(6, _mm_subs_epi16(e1, o1));
  put(2, _mm_adds_epi16(e2, o2));
  put(5, _mm_subs_epi16(e2, o2));
  put(3, _mm_adds_epi16(e3, o3));
  put(4, _mm_subs_epi16(e3, o3));
}

inline bool allZero(__m128i a) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF;
}

void transformSse2Fast(int16_t* block) {
  __m128i* rows = reinterpret_cast<__m128i*>(block);
  __m128i x[8];
  for (int v = 0; v < 8; ++v) x[v] = _mm_loadu_si128(rows + v);
  // Most coded blocks of real pictures have no vertical frequencies past 3,
  // many none past 1: zero rows stay zero through the row pass, so they skip
  // it and the column pass leaves out their terms.
  if (!allZero(_mm_or_si128(_mm_or_si128(x[4], x[5]), _mm_or_si128(x[6], x[7])))) {
    for (int v = 0; v < 8; ++v) x[v] = fastRow(x[v], v);
    fastColumns<true>(x, rows);
    return;
  }
  x[0] = fastRow(x[0], 0);
  x[1] = fastRow(x[1], 1);
  if (!allZero(_mm_or_si128(x[2], x[3]))) {
    x[2] = fastRow(x[2], 2);
    x[3] = fastRow(x[3], 3);
  }
  fastColumns<false>(x, rows);
}

int32_t getCount() { return 2; }

void describe(int32_t index, IdctPluginInfo* info) {
  if (index < 0 || index > 1 || !info) return;
  std::memset(info, 0, sizeof *info);
  std::strncpy(
      reinterpret_cast<char*>(info->description),
      index == 0 ? "SSE2, 16-bit fixed point" : "SSE2, 16-bit fixed point, row and column passes",
      IDCT_DESCRIPTION_BYTES - 1);
  info->transform = index == 0 ? transformSse2 : transformSse2Fast;
  info->requirements = IDCT_REQ_SSE2;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void rvGetPluginFunc(IdctPluginFuncs* funcs) {
  if (!funcs) return;
  funcs->getCount = getCount;
  funcs->describe = describe;
}
