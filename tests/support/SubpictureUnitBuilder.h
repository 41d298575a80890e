// SPDX-License-Identifier: GPL-2.0-or-later
// Builds DVD subpicture units byte by byte for the tests: a bitmap, its
// run-length coding and a control area of two command sequences.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brivane::test {

struct SubpictureUnitBuilder {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::vector<uint8_t> pixels;  // (x2 - x1 + 1) x (y2 - y1 + 1) values 0..3
  uint16_t startDelay = 0;
  uint16_t stopDelay = 100;
  uint8_t colours[2] = {0x32, 0x10};   // pixel values 3, 2, 1, 0 -> palette 3, 2, 1, 0
  uint8_t contrast[2] = {0xFF, 0xF0};  // value 0 transparent, the others opaque

  int32_t width() const { return x2 - x1 + 1; }
  int32_t height() const { return y2 - y1 + 1; }

  void setPixel(int32_t x, int32_t y, uint8_t v) {
    pixels[static_cast<size_t>(y) * width() + x] = v;
  }

  // Run-length codes of one row, padded to a whole byte.
  std::vector<uint8_t> codeRow(int32_t row) const {
    std::vector<uint8_t> nibbles;
    const int32_t w = width();
    const uint8_t* line = pixels.data() + static_cast<size_t>(row) * w;
    for (int32_t x = 0; x < w;) {
      int32_t run = 1;
      while (x + run < w && line[x + run] == line[x]) ++run;
      const uint8_t v = line[x];
      if (x + run == w && run > 255) {
        nibbles.insert(nibbles.end(), {0, 0, 0, v});  // to the end of the line
      } else {
        const int32_t take = std::min(run, 255);
        const uint32_t code = (static_cast<uint32_t>(take) << 2) | v;
        const int n = take < 4 ? 1 : take < 16 ? 2 : take < 64 ? 3 : 4;
        for (int i = n - 1; i >= 0; --i)
          nibbles.push_back(static_cast<uint8_t>((code >> (4 * i)) & 15));
        run = take;
      }
      x += run;
    }
    if (nibbles.size() & 1) nibbles.push_back(0);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < nibbles.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
    return bytes;
  }

  std::vector<uint8_t> build() const {
    std::vector<uint8_t> unit(4, 0);
    const size_t top = unit.size();
    for (int32_t r = 0; r < height(); r += 2) {
      auto row = codeRow(r);
      unit.insert(unit.end(), row.begin(), row.end());
    }
    const size_t bottom = unit.size();
    for (int32_t r = 1; r < height(); r += 2) {
      auto row = codeRow(r);
      unit.insert(unit.end(), row.begin(), row.end());
    }
    const size_t control = unit.size();
    auto put16 = [&](size_t value) {
      unit.push_back(static_cast<uint8_t>(value >> 8));
      unit.push_back(static_cast<uint8_t>(value));
    };
    const size_t second = control + 4 + 1 + 3 + 3 + 7 + 5 + 1;
    put16(startDelay);
    put16(second);
    unit.push_back(0x01);
    unit.insert(unit.end(), {0x03, colours[0], colours[1]});
    unit.insert(unit.end(), {0x04, contrast[0], contrast[1]});
    unit.insert(
        unit.end(),
        {0x05, static_cast<uint8_t>(x1 >> 4), static_cast<uint8_t>((x1 & 15) << 4 | x2 >> 8),
         static_cast<uint8_t>(x2), static_cast<uint8_t>(y1 >> 4),
         static_cast<uint8_t>((y1 & 15) << 4 | y2 >> 8), static_cast<uint8_t>(y2)});
    unit.push_back(0x06);
    put16(top);
    put16(bottom);
    unit.push_back(0xFF);
    put16(stopDelay);
    put16(second);  // points at itself: the last sequence
    unit.push_back(0x02);
    unit.push_back(0xFF);
    unit[0] = static_cast<uint8_t>(unit.size() >> 8);
    unit[1] = static_cast<uint8_t>(unit.size());
    unit[2] = static_cast<uint8_t>(control >> 8);
    unit[3] = static_cast<uint8_t>(control);
    return unit;
  }

  // Offset of the second command sequence in build()'s bytes.
  size_t secondSequence(const std::vector<uint8_t>& unit) const {
    const size_t control = (static_cast<size_t>(unit[2]) << 8) | unit[3];
    return (static_cast<size_t>(unit[control + 2]) << 8) | unit[control + 3];
  }
};

}  // namespace brivane::test
