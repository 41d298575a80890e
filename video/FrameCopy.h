// SPDX-License-Identifier: GPL-2.0-or-later
// Copying decoded pictures out to frames without pulling the destination through the cache.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane::video {

// Copies rows of width bytes. The frames handed out are read later by
// someone else, if at all, so the copy streams past the cache and leaves the
// reference pictures the decoder is about to read where they are. Rows may
// be at any alignment.
void copyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width,
              int rows);

}  // namespace brivane::video
