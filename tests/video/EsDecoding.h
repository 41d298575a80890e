// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: decode an elementary stream in display order, load reference decodes, measure PSNR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::test {

// One picture in yuv420p order (Y, Cb, Cr), cropped to the display size.
struct YuvFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> readFile(const std::string& path);
// Decodes a whole video elementary stream with the syntax decoder and the
// reference iDCT, handing out frames in display order.
std::vector<YuvFrame> decodeElementaryStream(const std::vector<uint8_t>& es);
// ffmpeg's decode of a fixture: tests/fixtures/ref/<name>.yuv when committed,
// else made now into a temporary directory. Empty when neither works.
std::vector<uint8_t> referenceDecode(const std::string& fixturePath, const std::string& name);
// Luma PSNR of frame against the same-sized frame at the start of ref (dB, 99 when equal).
double lumaPsnr(const YuvFrame& frame, const uint8_t* ref);

}  // namespace brivane::test
