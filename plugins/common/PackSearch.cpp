// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the first pack header of a program stream cut at its start.
#include "plugins/common/PackSearch.h"

#include <algorithm>
#include <cstring>

#include "demux/StartCode.h"

namespace brivane::mism {

namespace {

// Bytes of the pack header at p with its stuffing, or 0 when its marker bits
// are wrong or it does not fit in the `available` bytes.
size_t packHeaderBytes(const unsigned char* p, size_t available) {
  if (available < 5) return 0;
  if ((p[4] & 0xC0) == 0x40) {
    // MPEG-2: '01', SCR with three markers, SCR extension, marker, mux rate,
    // two markers, five reserved bits and the stuffing length.
    if (available < 14) return 0;
    if (!(p[4] & 0x04) || !(p[6] & 0x04) || !(p[8] & 0x04) || !(p[9] & 0x01) ||
        (p[12] & 0x03) != 0x03)
      return 0;
    size_t total = 14 + (p[13] & 0x07);
    return total <= available ? total : 0;
  }
  if ((p[4] & 0xF0) == 0x20) {
    // MPEG-1: '0010', SCR with three markers, marker, mux rate, marker.
    if (available < 12) return 0;
    if (!(p[4] & 0x01) || !(p[6] & 0x01) || !(p[8] & 0x01) || !(p[9] & 0x80) || !(p[11] & 0x01))
      return 0;
    return 12;
  }
  return 0;
}

}  // namespace

int64_t firstPackOffset(const unsigned char* head, size_t bytes) {
  if (!head || bytes < 4) return -1;
  if (isStartCodePrefix(head) && head[3] == 0xBA) return 0;
  if (std::memcmp(head, "RIFF", 4) == 0) return -1;
  const size_t last = std::min(bytes - 4, kPackSearchBytes - 1);
  for (size_t at = 1; at <= last; ++at) {
    at += findStartCode(head + at, bytes - at, 0xBA);
    if (at > last) break;
    const unsigned char* p = head + at;
    size_t available = bytes - at;
    size_t packBytes = packHeaderBytes(p, available);
    if (packBytes == 0 || available < packBytes + 4) continue;
    const unsigned char* next = p + packBytes;
    if (isStartCodePrefix(next) && next[3] >= 0xB9) return static_cast<int64_t>(at);
  }
  return -1;
}

}  // namespace brivane::mism
