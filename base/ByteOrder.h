// SPDX-License-Identifier: GPL-2.0-or-later
// Little-endian field access for stored records, the same bytes on every CPU.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane {

inline uint32_t getLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t getLe32s(const uint8_t* p) { return static_cast<int32_t>(getLe32(p)); }

inline void putLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void putLe32s(uint8_t* p, int32_t v) { putLe32(p, static_cast<uint32_t>(v)); }

}  // namespace brivane
