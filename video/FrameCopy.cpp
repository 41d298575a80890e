// SPDX-License-Identifier: GPL-2.0-or-later
// Row copies with streaming stores where the processor has them.
#include "video/FrameCopy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brivane::video {

namespace {

#if defined(__SSE2__)
void streamRow(uint8_t* dst, const uint8_t* src, size_t n) {
  // Streaming stores need 16-byte aligned targets: the ragged ends go by memcpy.
  size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
  if (head > n) head = n;
  std::memcpy(dst, src, head);
  dst += head;
  src += head;
  n -= head;
  for (; n >= 64; n -= 64, dst += 64, src += 64) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), d);
  }
  for (; n >= 16; n -= 16, dst += 16, src += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
  std::memcpy(dst, src, n);
}
#endif

}  // namespace

void copyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
              int rows) {
  if (width <= 0 || rows <= 0) return;
  const size_t w = static_cast<size_t>(width);
#if defined(__SSE2__)
  if (dstPitch == width && srcPitch == width) {
    streamRow(dst, src, w * static_cast<size_t>(rows));
  } else {
    for (int y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch) streamRow(dst, src, w);
  }
  // The frame may go to another thread next: make the streamed bytes visible first.
  _mm_sfence();
#else
  for (int y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch) std::memcpy(dst, src, w);
#endif
}

}  // namespace brivane::video
