// SPDX-License-Identifier: GPL-2.0-or-later
// A picture as the bytes of a PNG file, for the tools that write pictures
// without a toolkit.
#pragma once

#include <cstdint>
#include <vector>

namespace brivane {

// 8-bit RGB, rows top to bottom, 3 * width bytes each, no padding. Returns
// the bytes of a PNG file (colour type 2, no interlace); empty when width or
// height is 0 or above the format's limit, or compression fails.
std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const uint8_t* rgb);

}  // namespace brivane
