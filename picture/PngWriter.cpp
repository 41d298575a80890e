// SPDX-License-Identifier: GPL-2.0-or-later
// A picture as the bytes of a PNG file.
#include "picture/PngWriter.h"

#include <zlib.h>

#include <cstring>
#include <string>

namespace brivane {

namespace {

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

// Length, type, data and the CRC of type and data.
void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  putBe32(out, static_cast<uint32_t>(size));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + size));
  putBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const uint8_t* rgb) {
  // Rows and the deflated data must fit the 31-bit lengths of the format.
  constexpr uint32_t kMaxSide = 16384;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || !rgb) return {};
  const size_t rowBytes = size_t{width} * 3;
  // Each row starts with its filter type, 0: the bytes as they are.
  std::vector<uint8_t> raw((rowBytes + 1) * height);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(&raw[y * (rowBytes + 1) + 1], rgb + y * rowBytes, rowBytes);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_SPEED) != Z_OK)
    return {};

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBe32(header, width);
  putBe32(header, height);
  const uint8_t rest[5] = {8, 2, 0, 0, 0};  // depth, RGB, deflate, filter set 0, no interlace
  header.insert(header.end(), rest, rest + 5);
  putChunk(out, "IHDR", header.data(), header.size());
  putChunk(out, "IDAT", packed.data(), packedSize);
  putChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace brivane
