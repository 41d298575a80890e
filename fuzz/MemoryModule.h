// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzz input as an input module's stream: one in-memory stream behind a module record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/StreamPair.h"

namespace fuzz {

struct MemoryStream {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
};

// The one stream the module reads (a fuzz target handles one input at a time).
inline MemoryStream& memoryStream() {
  static MemoryStream s;
  return s;
}

inline uint32_t memRead(MismHandle, void* buffer, uint32_t count) {
  MemoryStream& s = memoryStream();
  const uint64_t left = s.pos < s.size ? s.size - s.pos : 0;
  const uint32_t n = static_cast<uint32_t>(count < left ? count : left);
  if (n) std::memcpy(buffer, s.data + s.pos, n);
  s.pos += n;
  return n;
}
inline int32_t memSeek(MismHandle, uint32_t low, uint32_t high) {
  memoryStream().pos = (static_cast<uint64_t>(high) << 32) | low;
  return MISM_DONE;
}
inline int32_t memTell(MismHandle, uint64_t* position) {
  *position = memoryStream().pos;
  return MISM_DONE;
}
inline uint64_t memLength(MismHandle) { return memoryStream().size; }

// A stream pair over data, valid until the next call.
inline brivane::StreamPair openMemoryStream(const uint8_t* data, size_t size) {
  static const MismRecord module = [] {
    MismRecord r;
    std::memset(&r, 0, sizeof r);
    r.size = sizeof r;
    r.version = MISM_VERSION;
    r.read = memRead;
    r.seek = memSeek;
    r.tell = memTell;
    r.getLength = memLength;
    return r;
  }();
  memoryStream() = MemoryStream{data, size, 0};
  brivane::StreamPair pair;
  pair.handle = 1;
  pair.module = &module;
  return pair;
}

}  // namespace fuzz
