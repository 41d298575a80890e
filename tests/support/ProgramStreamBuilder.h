// SPDX-License-Identifier: GPL-2.0-or-later
// Builds small program streams byte by byte, so a test can show one layout or one fault.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace brivane::test {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) append(out, p);
  return out;
}

// 33-bit time stamp with a 4-bit prefix and marker bits.
inline Bytes stamp33(uint8_t prefix, uint64_t v) {
  return {static_cast<uint8_t>((prefix << 4) | (((v >> 30) & 7) << 1) | 1),
          static_cast<uint8_t>(v >> 22), static_cast<uint8_t>((((v >> 15) & 0x7F) << 1) | 1),
          static_cast<uint8_t>(v >> 7), static_cast<uint8_t>(((v & 0x7F) << 1) | 1)};
}

// MPEG-2 pack header (14 bytes plus stuffing). scrBase in 90 kHz units.
inline Bytes mpeg2Pack(uint64_t scrBase, uint32_t scrExtension, uint32_t muxRate,
                       int stuffing = 0) {
  Bytes b = {
      0,
      0,
      1,
      0xBA,
      static_cast<uint8_t>(0x40 | (((scrBase >> 30) & 7) << 3) | 0x04 | ((scrBase >> 28) & 3)),
      static_cast<uint8_t>(scrBase >> 20),
      static_cast<uint8_t>((((scrBase >> 15) & 0x1F) << 3) | 0x04 | ((scrBase >> 13) & 3)),
      static_cast<uint8_t>(scrBase >> 5),
      static_cast<uint8_t>(((scrBase & 0x1F) << 3) | 0x04 | ((scrExtension >> 7) & 3)),
      static_cast<uint8_t>(((scrExtension & 0x7F) << 1) | 1),
      static_cast<uint8_t>(muxRate >> 14),
      static_cast<uint8_t>(muxRate >> 6),
      static_cast<uint8_t>(((muxRate & 0x3F) << 2) | 3),
      static_cast<uint8_t>(0xF8 | stuffing)};
  b.insert(b.end(), static_cast<size_t>(stuffing), 0xFF);
  return b;
}

// MPEG-1 pack header (12 bytes). scr in 90 kHz units.
inline Bytes mpeg1Pack(uint64_t scr, uint32_t muxRate) {
  Bytes b = {0, 0, 1, 0xBA};
  append(b, stamp33(0x2, scr));
  append(b,
         {static_cast<uint8_t>(0x80 | ((muxRate >> 15) & 0x7F)), static_cast<uint8_t>(muxRate >> 7),
          static_cast<uint8_t>(((muxRate & 0x7F) << 1) | 1)});
  return b;
}

// MPEG-2 PES packet. extraHeader stuffing bytes follow the optional PTS.
inline Bytes mpeg2Pes(uint8_t id, const Bytes& payload, std::optional<uint64_t> pts = {},
                      int extraHeader = 0) {
  Bytes h = {0x80, static_cast<uint8_t>(pts ? 0x80 : 0x00),
             static_cast<uint8_t>((pts ? 5 : 0) + extraHeader)};
  if (pts) append(h, stamp33(0x2, *pts));
  h.insert(h.end(), static_cast<size_t>(extraHeader), 0xFF);
  size_t len = h.size() + payload.size();
  Bytes b = {0, 0, 1, id, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)};
  append(b, h);
  append(b, payload);
  return b;
}

// MPEG-1 PES packet with stuffing, optional STD buffer fields, PTS or PTS+DTS.
inline Bytes mpeg1Pes(uint8_t id, const Bytes& payload, std::optional<uint64_t> pts = {},
                      bool withDts = false, int stuffing = 0, bool withStd = false) {
  Bytes h(static_cast<size_t>(stuffing), 0xFF);
  if (withStd) append(h, {0x60, 0x2E});
  if (pts && withDts) {
    append(h, stamp33(0x3, *pts));
    append(h, stamp33(0x1, *pts - 3600));
  } else if (pts) {
    append(h, stamp33(0x2, *pts));
  } else {
    h.push_back(0x0F);
  }
  size_t len = h.size() + payload.size();
  Bytes b = {0, 0, 1, id, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)};
  append(b, h);
  append(b, payload);
  return b;
}

// A packet of any other stream (padding, private stream 2, system header).
inline Bytes plainPacket(uint8_t id, size_t length, uint8_t fill = 0xFF) {
  Bytes b = {0, 0, 1, id, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  b.insert(b.end(), length, fill);
  return b;
}

// Payload bytes that count up from seed, so a shifted payload shows.
inline Bytes counting(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i);
  return b;
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace brivane::test
