// SPDX-License-Identifier: GPL-2.0-or-later
// Half-sample prediction kernels (SSE2, with a plain twin) and the dual-prime vector arithmetic.
#include "video/MotionCompensation.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brivane::video {

namespace {

// A vector outside the reference is clamped so that every sample read lies
// inside it. False when the plane is smaller than the block.
bool clampVector(int planeW, int planeH, int w, int h, int& ix, int& iy, int& hx, int& hy) {
  if (ix < 0) {
    ix = 0;
    hx = 0;
  } else if (ix + w + hx > planeW) {
    ix = planeW - w;
    hx = 0;
  }
  if (iy < 0) {
    iy = 0;
    hy = 0;
  } else if (iy + h + hy > planeH) {
    iy = planeH - h;
    hy = 0;
  }
  return ix >= 0 && iy >= 0;
}

#if defined(__SSE2__)

template <int W>
inline __m128i load(const uint8_t* p) {
  if constexpr (W == 16) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
}

template <int W>
inline void store(uint8_t* p, __m128i v) {
  if constexpr (W == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

template <int W, bool Avg>
inline void emit(uint8_t* d, __m128i v) {
  if constexpr (Avg) v = _mm_avg_epu8(v, load<W>(d));
  store<W>(d, v);
}

// (a + b + c + d + 2) >> 2 on 16 bytes, exactly, in 16-bit lanes.
inline __m128i average4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                             _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
  __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                             _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
  lo = _mm_srli_epi16(_mm_add_epi16(lo, two), 2);
  hi = _mm_srli_epi16(_mm_add_epi16(hi, two), 2);
  return _mm_packus_epi16(lo, hi);
}

template <int W, bool Avg>
void kernel(uint8_t* d, ptrdiff_t ds, const uint8_t* s, ptrdiff_t ss, int h, int hx, int hy) {
  if (!hx && !hy) {
    for (int y = 0; y < h; ++y, d += ds, s += ss) emit<W, Avg>(d, load<W>(s));
  } else if (hx && !hy) {
    for (int y = 0; y < h; ++y, d += ds, s += ss)
      emit<W, Avg>(d, _mm_avg_epu8(load<W>(s), load<W>(s + 1)));
  } else if (!hx && hy) {
    __m128i a = load<W>(s);
    for (int y = 0; y < h; ++y, d += ds) {
      s += ss;
      __m128i b = load<W>(s);
      emit<W, Avg>(d, _mm_avg_epu8(a, b));
      a = b;
    }
  } else {
    __m128i a = load<W>(s), a1 = load<W>(s + 1);
    for (int y = 0; y < h; ++y, d += ds) {
      s += ss;
      __m128i b = load<W>(s), b1 = load<W>(s + 1);
      emit<W, Avg>(d, average4(a, a1, b, b1));
      a = b;
      a1 = b1;
    }
  }
}

// Rows of any multiple of 8 wide, row by row, for runs of blocks that share
// one vector: the same samples as the block kernels, read in memory order.
template <bool Avg>
void kernelRows(uint8_t* d, ptrdiff_t ds, const uint8_t* s, ptrdiff_t ss, int w, int h, int hx,
                int hy) {
  auto one = [&](uint8_t* dp, const uint8_t* sp, auto width) {
    constexpr int W = decltype(width)::value;
    __m128i v;
    if (!hx && !hy) {
      v = load<W>(sp);
    } else if (hx && !hy) {
      v = _mm_avg_epu8(load<W>(sp), load<W>(sp + 1));
    } else if (!hx && hy) {
      v = _mm_avg_epu8(load<W>(sp), load<W>(sp + ss));
    } else {
      v = average4(load<W>(sp), load<W>(sp + 1), load<W>(sp + ss), load<W>(sp + ss + 1));
    }
    emit<W, Avg>(dp, v);
  };
  for (int y = 0; y < h; ++y, d += ds, s += ss) {
    int x = 0;
    for (; x + 16 <= w; x += 16) one(d + x, s + x, std::integral_constant<int, 16>{});
    if (x < w) one(d + x, s + x, std::integral_constant<int, 8>{});
  }
}

// Unaligned 8-byte loads one past the block: a block at the right edge of
// the plane with a horizontal half sample reads 9 bytes, which the clamp
// guarantees lie inside the row. For W = 8 the 16-byte path is never used.
void predictPlane(uint8_t* d, ptrdiff_t ds, const uint8_t* ref, ptrdiff_t rs, int planeW,
                  int planeH, int x, int y, int w, int h, int mvx, int mvy, bool average) {
  int ix = x + (mvx >> 1);
  int iy = y + (mvy >> 1);
  int hx = mvx & 1;
  int hy = mvy & 1;
  if (!clampVector(planeW, planeH, w, h, ix, iy, hx, hy)) return;
  const uint8_t* s = ref + iy * rs + ix;
  uint8_t* dp = d + y * ds + x;
  if (w == 16) {
    if (average) {
      kernel<16, true>(dp, ds, s, rs, h, hx, hy);
    } else {
      kernel<16, false>(dp, ds, s, rs, h, hx, hy);
    }
  } else {
    if (average) {
      kernel<8, true>(dp, ds, s, rs, h, hx, hy);
    } else {
      kernel<8, false>(dp, ds, s, rs, h, hx, hy);
    }
  }
}

// count blocks of w x h side by side with one vector: one pass over the
// rows when no block needs its vector clamped, else block by block.
void predictPlaneRun(uint8_t* d, ptrdiff_t ds, const uint8_t* ref, ptrdiff_t rs, int planeW,
                     int planeH, int x, int y, int w, int h, int count, int mvx, int mvy,
                     bool average) {
  const int ix = x + (mvx >> 1);
  const int iy = y + (mvy >> 1);
  const int hx = mvx & 1;
  const int hy = mvy & 1;
  const bool inside = ix >= 0 && ix + w * count + hx <= planeW && iy >= 0 && iy + h + hy <= planeH;
  if (!inside) {
    for (int k = 0; k < count; ++k)
      predictPlane(d, ds, ref, rs, planeW, planeH, x + k * w, y, w, h, mvx, mvy, average);
    return;
  }
  const uint8_t* s = ref + iy * rs + ix;
  uint8_t* dp = d + y * ds + x;
  if (average) {
    kernelRows<true>(dp, ds, s, rs, w * count, h, hx, hy);
  } else {
    kernelRows<false>(dp, ds, s, rs, w * count, h, hx, hy);
  }
}

#endif  // __SSE2__

}  // namespace

void predictRun(const PlaneSet& ref, const PlaneSet& dst, int x, int y, int count, int h, int mvx,
                int mvy, bool average) {
  if (!ref.plane[0]) return;
#if !defined(__SSE2__)
  for (int k = 0; k < count; ++k)
    predictBlockPlain(ref, dst, x + 16 * k, y, 16, h, mvx, mvy, average);
#else
  predictPlaneRun(dst.plane[0], dst.pitch[0], ref.plane[0], ref.pitch[0], ref.width, ref.height, x,
                  y, 16, h, count, mvx, mvy, average);
  int cmx = mvx / 2;
  int cmy = mvy / 2;
  for (int c = 1; c < 3; ++c)
    predictPlaneRun(dst.plane[c], dst.pitch[c], ref.plane[c], ref.pitch[c], ref.width / 2,
                    ref.height / 2, x / 2, y / 2, 8, h / 2, count, cmx, cmy, average);
#endif
}

void predictBlockPlain(const PlaneSet& ref, const PlaneSet& dst, int x, int y, int w, int h,
                       int mvx, int mvy, bool average) {
  if (!ref.plane[0]) return;
  for (int c = 0; c < 3; ++c) {
    const int sub = c ? 2 : 1;
    const int pw = ref.width / sub, ph = ref.height / sub, bw = w / sub, bh = h / sub;
    const int vx = c ? mvx / 2 : mvx, vy = c ? mvy / 2 : mvy;
    int ix = x / sub + (vx >> 1), iy = y / sub + (vy >> 1), hx = vx & 1, hy = vy & 1;
    if (!clampVector(pw, ph, bw, bh, ix, iy, hx, hy)) continue;
    for (int r = 0; r < bh; ++r) {
      const uint8_t* s0 = ref.plane[c] + (iy + r) * ref.pitch[c] + ix;
      const uint8_t* s1 = s0 + (hy ? ref.pitch[c] : 0);
      uint8_t* dp = dst.plane[c] + (y / sub + r) * dst.pitch[c] + x / sub;
      for (int i = 0; i < bw; ++i) {
        int v = (s0[i] + s0[i + hx] + s1[i] + s1[i + hx] + 2) >> 2;
        if (average) v = (v + dp[i] + 1) >> 1;
        dp[i] = static_cast<uint8_t>(v);
      }
    }
  }
}

void predictBlock(const PlaneSet& ref, const PlaneSet& dst, int x, int y, int w, int h, int mvx,
                  int mvy, bool average) {
#if !defined(__SSE2__)
  predictBlockPlain(ref, dst, x, y, w, h, mvx, mvy, average);
#else
  if (!ref.plane[0]) return;
  predictPlane(dst.plane[0], dst.pitch[0], ref.plane[0], ref.pitch[0], ref.width, ref.height, x, y,
               w, h, mvx, mvy, average);
  // Chroma vectors are the luma ones halved with truncation toward zero.
  int cmx = mvx / 2;
  int cmy = mvy / 2;
  for (int c = 1; c < 3; ++c)
    predictPlane(dst.plane[c], dst.pitch[c], ref.plane[c], ref.pitch[c], ref.width / 2,
                 ref.height / 2, x / 2, y / 2, w / 2, h / 2, cmx, cmy, average);
#endif
}

namespace {

void prefetchPlane(const uint8_t* ref, ptrdiff_t rs, int planeW, int planeH, int x, int y, int w,
                   int h) {
  // The rows the clamped prediction reads, the half-sample row and column included.
  x = std::clamp(x, 0, std::max(planeW - w - 1, 0));
  y = std::clamp(y, 0, std::max(planeH - h - 1, 0));
  h = std::min(h + 1, planeH - y);
  const uint8_t* p = ref + y * rs + x;
  for (int r = 0; r < h; ++r, p += rs) {
    __builtin_prefetch(p);
    __builtin_prefetch(p + w);
  }
}

}  // namespace

void prefetchBlock(const PlaneSet& ref, int x, int y, int w, int h, int mvx, int mvy) {
  if (!ref.plane[0]) return;
  prefetchPlane(ref.plane[0], ref.pitch[0], ref.width, ref.height, x + (mvx >> 1), y + (mvy >> 1),
                w, h);
  int cx = x / 2 + ((mvx / 2) >> 1);
  int cy = y / 2 + ((mvy / 2) >> 1);
  for (int c = 1; c < 3; ++c)
    prefetchPlane(ref.plane[c], ref.pitch[c], ref.width / 2, ref.height / 2, cx, cy, w / 2, h / 2);
}

void dualPrimeField(const int mv[2], const int dmv[2], bool topField, int out[2]) {
  out[0] = ((mv[0] + (mv[0] > 0)) >> 1) + dmv[0];
  out[1] = ((mv[1] + (mv[1] > 0)) >> 1) + dmv[1] + (topField ? -1 : 1);
}

void dualPrimeFrame(const int mv[2], const int dmv[2], bool topFieldFirst, int out[2][2]) {
  // The opposite field lies one field period away on one side and three on
  // the other, depending on which field comes first.
  int mTop = topFieldFirst ? 1 : 3;
  int mBottom = topFieldFirst ? 3 : 1;
  out[0][0] = ((mv[0] * mTop + (mv[0] > 0)) >> 1) + dmv[0];
  out[0][1] = ((mv[1] * mTop + (mv[1] > 0)) >> 1) + dmv[1] - 1;
  out[1][0] = ((mv[0] * mBottom + (mv[0] > 0)) >> 1) + dmv[0];
  out[1][1] = ((mv[1] * mBottom + (mv[1] > 0)) >> 1) + dmv[1] + 1;
}

}  // namespace brivane::video
