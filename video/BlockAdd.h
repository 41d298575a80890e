// SPDX-License-Identifier: GPL-2.0-or-later
// Adding an inverse-transformed 8x8 block to the picture: prediction + residual, or 128 + residual
// for intra blocks, clamped to 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane::video {

// SSE2 versions, eight pixels per step with saturating arithmetic.
void addBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* residual);
void putIntraBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* residual);

// The same for a residual that is one value at every position.
void addFlat(uint8_t* dst, ptrdiff_t stride, int residual);
void putIntraFlat(uint8_t* dst, ptrdiff_t stride, int residual);

// Plain versions with the same results, kept as the reference.
void addBlockPlain(uint8_t* dst, ptrdiff_t stride, const int16_t* residual);
void putIntraBlockPlain(uint8_t* dst, ptrdiff_t stride, const int16_t* residual);
void addFlatPlain(uint8_t* dst, ptrdiff_t stride, int residual);
void putIntraFlatPlain(uint8_t* dst, ptrdiff_t stride, int residual);

}  // namespace brivane::video
