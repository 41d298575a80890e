// SPDX-License-Identifier: GPL-2.0-or-later
// Pixel format conversion between frame buffers, and the subpicture overlay.
// The arithmetic, rounding included, is fixed so that the plain and the SIMD
// kernels give the same bytes.
#pragma once

#include <cstdint>

#include "picture/FrameBuffer.h"

namespace brivane {

// Per-plane kernels, one set per instruction set.
struct ColourKernels {
  // Vertical chroma upsampling 4:2:0 -> 4:2:2 of one plane: srcRows rows of
  // width bytes in, 2 * srcRows rows out. Progressive pictures interpolate
  // with weights 3:1 between neighbouring rows; interlaced ones within each
  // field (7:1 and 5:3), rows taken in top/bottom pairs.
  void (*upsampleVertical)(uint8_t* dst, const uint8_t* src, int32_t width, int32_t srcRows,
                           bool progressive);
  // Horizontal chroma upsampling 4:2:2 -> 4:4:4 of rows rows of srcWidth
  // bytes: out 2i = c[i], out 2i+1 = rounded mean of c[i] and c[i+1]; the
  // last 8 input samples of a row are doubled instead.
  void (*upsampleHorizontal)(uint8_t* dst, const uint8_t* src, int32_t srcWidth, int32_t rows);
  // 4:4:4 planes of width x height to 32-bit B, G, R, 0 pixels written
  // bottom-up (picture row r goes to buffer row height - 1 - r).
  void (*yuvToRgb32)(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                     int32_t width, int32_t height);
  // Y plane width x height and 4:2:2 chroma planes ((width / 2) x height) to
  // Y0 Cb Y1 Cr pairs, rows top-down. width even.
  void (*packYuy2)(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                   int32_t width, int32_t height);
};

// The reference kernels, for every processor.
const ColourKernels& plainColourKernels();
// SSE2 kernels, or nullptr where the processor or the build has none.
const ColourKernels* sse2ColourKernels();
// The kernels conversions use: SSE2 where available, else plain.
const ColourKernels& activeColourKernels();

// Converts src into dst, which must already have the destination format and
// the same width and height as src. Pairs (destination <- source): 8 <- 8,
// 1 <- 1 (copies), 1 <- 8, 4 <- 8, 1024 <- 8, 8 <- 1, 4096 <- 2048 (even
// sizes only). dst takes src's structure code. Returns false and leaves dst
// unchanged for mismatched sizes or an unsupported pair. Scratch planes live
// in dst.
bool convertFrame(FrameBuffer& dst, const FrameBuffer& src);
bool convertFrame(FrameBuffer& dst, const FrameBuffer& src, const ColourKernels& kernels);

// Chroma halving with a 12-tap horizontal and a 12-tap vertical filter
// (sample indices clamped to the plane, results clipped to 0..255).
// Horizontal: rows x srcWidth in, rows x (srcWidth / 2) out.
void halveHorizontal(uint8_t* dst, const uint8_t* src, int32_t srcWidth, int32_t rows);
// Vertical: srcRows x width in, (srcRows / 2) x width out.
void halveVertical(uint8_t* dst, const uint8_t* src, int32_t width, int32_t srcRows);

// Blends a format 4096 picture onto a format 8 frame with its top-left corner
// at (x, y), each sample becoming ((255 - a) d + a s + 128) >> 8; the chroma
// planes use the alpha halved to chroma resolution. Does nothing (false)
// unless the picture lies wholly inside the frame. Scratch planes live in sub.
bool overlayFrame(FrameBuffer& dst, FrameBuffer& sub, int32_t x, int32_t y);

}  // namespace brivane
