// SPDX-License-Identifier: GPL-2.0-or-later
// Finding MPEG start codes (00 00 01, then the code byte) in memory: the one search that the
// packet reader, the video decoder and the input modules' stream scan share.
//
// Header-only, so that the input modules use it without linking the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brivane {

// True when p[0..2] is the start-code prefix 00 00 01. p must have 3 bytes.
inline bool isStartCodePrefix(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Offset of the first prefix 00 00 01 lying wholly in data[0, size); size when there is none.
inline size_t findStartCode(const uint8_t* data, size_t size) {
  if (size < 3) return size;
  const uint8_t* const end = data + size;
  // The 01 is the rare byte of the three: memchr finds it fast even in long runs of zeros.
  for (const uint8_t* p = data + 2; p < end;) {
    p = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)));
    if (!p) break;
    if (p[-1] == 0 && p[-2] == 0) return static_cast<size_t>(p - 2 - data);
    // The next two bytes cannot end a prefix: this 01 would have to be one of its zeros.
    p += 3;
  }
  return size;
}

// Offset of the last prefix 00 00 01 lying wholly in data[0, size); size when there is none.
inline size_t findLastStartCode(const uint8_t* data, size_t size) {
  for (size_t n = size; n > 2;) {
    const void* hit = memrchr(data + 2, 1, n - 2);
    if (!hit) break;
    const size_t q = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    if (data[q - 1] == 0 && data[q - 2] == 0) return q - 2;
    n = q;
  }
  return size;
}

// Offset of the first start code 00 00 01 code lying wholly in data[0, size); size when none.
inline size_t findStartCode(const uint8_t* data, size_t size, uint8_t code) {
  for (size_t from = 0; from < size;) {
    const size_t at = from + findStartCode(data + from, size - from);
    if (at + 3 >= size) break;
    if (data[at + 3] == code) return at;
    // Neither of the prefix's last two bytes can begin another one.
    from = at + 3;
  }
  return size;
}

// Offset of the last start code 00 00 01 code lying wholly in data[0, size); size when none.
inline size_t findLastStartCode(const uint8_t* data, size_t size, uint8_t code) {
  for (size_t n = size; n >= 3;) {
    const size_t at = findLastStartCode(data, n);
    if (at == n) break;
    if (at + 3 < size && data[at + 3] == code) return at;
    // Prefixes that begin before this one.
    n = at + 2;
  }
  return size;
}

// Follows a forward search over a stream that arrives in pieces (packet
// payloads, reads of a file), so that a prefix split across the end of one
// piece is found in the next.
class StartCodeFinder {
 public:
  static constexpr ptrdiff_t kNone = PTRDIFF_MAX;

  // Where the first prefix 00 00 01 that ends in data begins, as an offset in
  // data: -2 or -1 when it began in the pieces fed before; kNone when no
  // prefix ends in data. After a prefix is found the search starts afresh, so
  // the caller goes on with the bytes after it.
  ptrdiff_t find(const uint8_t* data, size_t size) {
    if (size == 0) return kNone;
    if (m_zeros == 2 && data[0] == 1) return found(-2);
    if (m_zeros >= 1 && size >= 2 && data[0] == 0 && data[1] == 1) return found(-1);
    const size_t at = findStartCode(data, size);
    if (at < size) return found(static_cast<ptrdiff_t>(at));
    // Zeros at the end may begin a prefix that the next piece completes.
    if (size >= 2)
      m_zeros = data[size - 1] != 0 ? 0 : (data[size - 2] != 0 ? 1 : 2);
    else
      m_zeros = data[0] != 0 ? 0 : (m_zeros >= 1 ? 2 : 1);
    return kNone;
  }
  void reset() { m_zeros = 0; }

 private:
  ptrdiff_t found(ptrdiff_t at) {
    m_zeros = 0;
    return at;
  }
  int m_zeros = 0;  // zero bytes (up to 2) at the end of what was fed
};

}  // namespace brivane
