// SPDX-License-Identifier: GPL-2.0-or-later
// Format conversion: the reference kernels and the frame-level dispatcher.
#include "picture/ColourConvert.h"

#include <algorithm>
#include <cstring>

#include "picture/ColourConvertPixels.h"

namespace brivane {

namespace {

// The plain kernel gives the shared row walker a blender that starts the tail routine at column 0,
// so every column of each blended row takes the scalar path.
void upsampleVerticalPlain(uint8_t* dst, const uint8_t* src, int32_t width, int32_t srcRows,
                           bool progressive) {
  colour::upsampleVerticalRows(
      dst, src, width, srcRows, progressive,
      [](uint8_t* o, const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb, int32_t shift,
         size_t w) { colour::blendRowTail(o, a, wa, b, wb, shift, 0, w); });
}

// Each output row is twice the source width and is stored at a stride of 2 * srcWidth; for
// example, a 360-byte chroma row becomes 720 bytes. The count given to the tail routine is clamped
// at 0 for widths under 8.
void upsampleHorizontalPlain(uint8_t* dst, const uint8_t* src, int32_t srcWidth, int32_t rows) {
  const int32_t interpolated = std::max(srcWidth - 8, 0);
  for (int32_t r = 0; r < rows; ++r)
    colour::upsampleRowTail(dst + static_cast<size_t>(r) * static_cast<size_t>(srcWidth) * 2,
                            src + static_cast<size_t>(r) * static_cast<size_t>(srcWidth), 0,
                            interpolated, srcWidth);
}

// The chroma planes here are full resolution and share luma's indexing. Source row r is written to
// output row height-1-r at 4 bytes a pixel, so the RGB image is bottom-up; with a height of 576,
// row 0 lands at row 575.
void yuvToRgb32Plain(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                     int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  for (int32_t r = 0; r < height; ++r) {
    const size_t in = static_cast<size_t>(r) * w;
    uint8_t* o = dst + static_cast<size_t>(height - 1 - r) * w * 4;
    for (size_t i = 0; i < w; ++i) colour::yuvToBgr0(o + 4 * i, y[in + i], cb[in + i], cr[in + i]);
  }
}

// The chroma is 4:2:2: each row holds width/2 samples, while each packed output row takes width*2
// bytes. convertFrame refuses odd widths before this runs.
void packYuy2Plain(uint8_t* dst, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                   int32_t width, int32_t height) {
  const size_t pairs = static_cast<size_t>(width / 2);
  for (int32_t r = 0; r < height; ++r)
    colour::packYuy2Tail(dst + static_cast<size_t>(r) * static_cast<size_t>(width) * 2,
                         y + static_cast<size_t>(r) * static_cast<size_t>(width),
                         cb + static_cast<size_t>(r) * pairs, cr + static_cast<size_t>(r) * pairs,
                         0, pairs);
}

// The members are filled in ColourKernels' declaration order: vertical, horizontal, RGB, then
// YUY2. This set is the fallback when no SSE2 set is offered.
const ColourKernels kPlain{upsampleVerticalPlain, upsampleHorizontalPlain, yuvToRgb32Plain,
                           packYuy2Plain};

// 8-bit to a 4:4:4 chroma plane of dst's size, through dst's scratch frames.
// Returns the Cb and Cr planes of the result.
bool chromaTo444(FrameBuffer& dst, const PlaneDescription& in, int32_t structure,
                 const ColourKernels& k, uint8_t** cb, uint8_t** cr) {
  // The work runs in two passes: a vertical upsample into the 4:2:2 scratch frame, then a
  // horizontal one into the 4:4:4 scratch frame. Both scratch frames belong to dst, so the
  // returned planes stay valid only until dst's scratch is next reformatted.
  const int32_t w = in.width, h = in.height;
  FrameBuffer& s422 = dst.scratch(FrameBuffer::kScratch422);
  FrameBuffer& s444 = dst.scratch(FrameBuffer::kScratch444);
  if (!s422.setFormat(w, h, kFormat422) || !s444.setFormat(w, h, kFormat444)) return false;
  const PlaneDescription p422 = s422.planes(), p444 = s444.planes();
  // The picture structure decides whether the vertical kernel treats rows as progressive.
  const bool progressive = isProgressive(structure);
  const uint8_t* srcPlanes[2] = {in.cb, in.cr};
  uint8_t* mid[2] = {p422.cb, p422.cr};
  uint8_t* outPlanes[2] = {p444.cb, p444.cr};
  for (int i = 0; i < 2; ++i) {
    k.upsampleVertical(mid[i], srcPlanes[i], in.chromaWidth, in.chromaHeight, progressive);
    // For an odd height, the last row of the 4:2:2 plane is overwritten with a copy of the row
    // above it. For example, with h = 575, row 574 copies row 573.
    if (h & 1)
      std::memcpy(mid[i] + static_cast<size_t>(h - 1) * in.chromaWidth,
                  mid[i] + static_cast<size_t>(h - 2) * in.chromaWidth,
                  static_cast<size_t>(in.chromaWidth));
    // The 4:4:4 plane is written at twice the chroma width; an odd picture
    // width is then laid out again with its last column repeated.
    const int32_t cw = in.chromaWidth;
    k.upsampleHorizontal(outPlanes[i], mid[i], cw, h);
    // Rows are moved from stride 2*cw to stride w, starting at the bottom row. When 2*cw is below
    // w, each row's new place lies at or past its old one, so no row is overwritten before it is
    // moved. For w = 719 and cw = 359, each 718-byte row moves to stride 719 and column 718
    // repeats column 717. With cw = 0, that column is set to 128.
    if (w & 1) {
      for (int32_t r = h - 1; r >= 0; --r) {
        uint8_t* from = outPlanes[i] + static_cast<size_t>(r) * 2 * cw;
        uint8_t* to = outPlanes[i] + static_cast<size_t>(r) * w;
        std::memmove(to, from, static_cast<size_t>(2 * cw));
        to[w - 1] = cw > 0 ? to[w - 2] : 128;
      }
    }
  }
  *cb = p444.cb;
  *cr = p444.cr;
  return true;
}

// RGB (bottom-up) to 4:2:0 with the BT.601 studio-range integer weights.
void rgbTo420(const FrameBuffer& dst, const FrameBuffer& src) {
  // The source is bottom-up, so pixel() flips the row. Bytes 0, 1 and 2 of each pixel are read as
  // blue, green and red. White gives (129+66+25)*255/256 + 16 = 235.
  const PlaneDescription out = dst.planes();
  const int32_t w = src.width(), h = src.height();
  auto pixel = [&](int32_t x, int32_t row) {
    return src.data() +
           (static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
  };
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = pixel(x, r);
      out.y[static_cast<size_t>(r) * w + x] =
          static_cast<uint8_t>((129 * p[1] + 66 * p[2] + 25 * p[0]) / 256 + 16);
    }
  // Each chroma sample averages a 2x2 block: the four truncated terms are summed, 512 is added,
  // and the total is shifted right by 2, which gives the mean plus 128. For white, 112-94-18 = 0,
  // so Cr is (0+512)>>2 = 128.
  for (int32_t j = 0; j < out.chromaHeight; ++j)
    for (int32_t i = 0; i < out.chromaWidth; ++i) {
      int32_t sumCr = 0, sumCb = 0;
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
          const uint8_t* p = pixel(2 * i + dx, 2 * j + dy);
          const int32_t b = p[0], g = p[1], r = p[2];
          // Division truncating toward zero, as the weights can go negative.
          sumCr += (112 * r - 94 * g - 18 * b) / 256;
          sumCb += (112 * b - 38 * r - 75 * g) / 256;
        }
      const size_t at = static_cast<size_t>(j) * out.chromaWidth + i;
      out.cr[at] = static_cast<uint8_t>((sumCr + 512) >> 2);
      out.cb[at] = static_cast<uint8_t>((sumCb + 512) >> 2);
    }
}

void copyPlane(uint8_t* dst, const uint8_t* src, size_t bytes) { std::memcpy(dst, src, bytes); }

}  // namespace

const ColourKernels& plainColourKernels() { return kPlain; }

const ColourKernels& activeColourKernels() {
  // The choice is made once, on first use. If sse2ColourKernels() gives null, the plain set is
  // used.
  static const ColourKernels& active = sse2ColourKernels() ? *sse2ColourKernels() : kPlain;
  return active;
}

bool convertFrame(FrameBuffer& dst, const FrameBuffer& src) {
  return convertFrame(dst, src, activeColourKernels());
}

bool convertFrame(FrameBuffer& dst, const FrameBuffer& src, const ColourKernels& k) {
  // Sizes must match exactly, because no path here scales the picture.
  if (!dst.data() || !src.data() || dst.width() != src.width() || dst.height() != src.height())
    return false;
  const int32_t from = src.format(), to = dst.format();
  const int32_t w = src.width(), h = src.height();
  const PlaneDescription in = src.planes();
  // A straight copy is made only for 4:2:0 and RGB32. Any other same-format pair falls to the
  // final refusal.
  if (from == to && (from == kFormat420 || from == kFormatRgb32)) {
    copyPlane(dst.data(), src.data(), src.sizeBytes());
  } else if (to == kFormat420 && from == kFormatRgb32) {
    // The chroma pass reads 2x2 blocks, so anything smaller than 2x2 is refused.
    if (w < 2 || h < 2) return false;
    rgbTo420(dst, src);
  } else if (to == kFormatRgb32 && from == kFormat420) {
    uint8_t *cb, *cr;
    if (!chromaTo444(dst, in, src.structure, k, &cb, &cr)) return false;
    k.yuvToRgb32(dst.data(), in.y, cb, cr, w, h);
  } else if (to == kFormatYuy2 && from == kFormat420) {
    // YUY2 packs pixels in pairs, so an odd width is refused.
    if (w & 1) return false;
    FrameBuffer& s422 = dst.scratch(FrameBuffer::kScratch422);
    if (!s422.setFormat(w, h, kFormat422)) return false;
    const PlaneDescription mid = s422.planes();
    const bool progressive = isProgressive(src.structure);
    // YUY2 carries 4:2:2 chroma, so only the vertical upsample is needed.
    k.upsampleVertical(mid.cb, in.cb, in.chromaWidth, in.chromaHeight, progressive);
    k.upsampleVertical(mid.cr, in.cr, in.chromaWidth, in.chromaHeight, progressive);
    // This is the same odd-height repair as in chromaTo444, here at the 4:2:2 plane's own chroma
    // stride.
    if (h & 1) {
      std::memcpy(mid.cb + static_cast<size_t>(h - 1) * mid.chromaWidth,
                  mid.cb + static_cast<size_t>(h - 2) * mid.chromaWidth,
                  static_cast<size_t>(mid.chromaWidth));
      std::memcpy(mid.cr + static_cast<size_t>(h - 1) * mid.chromaWidth,
                  mid.cr + static_cast<size_t>(h - 2) * mid.chromaWidth,
                  static_cast<size_t>(mid.chromaWidth));
    }
    k.packYuy2(dst.data(), in.y, mid.cb, mid.cr, w, h);
  } else if (to == kFormat444 && from == kFormat420) {
    uint8_t *cb, *cr;
    if (!chromaTo444(dst, in, src.structure, k, &cb, &cr)) return false;
    const PlaneDescription out = dst.planes();
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
    copyPlane(out.y, in.y, plane);
    copyPlane(out.cb, cb, plane);
    copyPlane(out.cr, cr, plane);
  } else if (to == kFormat420Alpha && from == kFormat444Alpha) {
    // Both dimensions must be even, because chroma is halved first across the width into the 4:2:2
    // scratch frame and then down the height into dst. Luma and alpha are copied unchanged.
    if ((w & 1) || (h & 1)) return false;
    FrameBuffer& s422 = dst.scratch(FrameBuffer::kScratch422);
    if (!s422.setFormat(w, h, kFormat422)) return false;
    const PlaneDescription mid = s422.planes(), out = dst.planes();
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
    copyPlane(out.y, in.y, plane);
    copyPlane(out.alpha, in.alpha, plane);
    halveHorizontal(mid.cb, in.cb, w, h);
    halveHorizontal(mid.cr, in.cr, w, h);
    halveVertical(out.cb, mid.cb, w / 2, h);
    halveVertical(out.cr, mid.cr, w / 2, h);
  } else {
    return false;
  }
  // The structure is carried across so that later conversions of dst upsample in the same way.
  dst.structure = src.structure;
  return true;
}

// Each output sample is an 11-tap symmetric filter centred on source column 2i, with out-of-range
// columns clamped to the row's edges. The weights sum to 514 and the result is scaled by 1/512
// with rounding: a flat 100 gives (51400+256)>>9 = 100.
void halveHorizontal(uint8_t* dst, const uint8_t* src, int32_t srcWidth, int32_t rows) {
  const int32_t outWidth = srcWidth / 2;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* x = src + static_cast<size_t>(r) * srcWidth;
    uint8_t* o = dst + static_cast<size_t>(r) * outWidth;
    auto at = [&](int32_t i) -> int32_t { return x[std::clamp(i, 0, srcWidth - 1)]; };
    for (int32_t i = 0; i < outWidth; ++i) {
      const int32_t c = 2 * i;
      const int32_t sum = 256 * at(c) + 159 * (at(c - 1) + at(c + 1)) -
                          52 * (at(c - 3) + at(c + 3)) + 22 * (at(c - 5) + at(c + 5));
      o[i] = clipSample((sum + 256) >> 9);
    }
  }
}

// Output row j is centred between source rows 2j and 2j+1, and rows past either end are clamped.
// The twelve weights sum to 512, so a flat 100 gives (51200+256)>>9 = 100.
void halveVertical(uint8_t* dst, const uint8_t* src, int32_t width, int32_t srcRows) {
  const int32_t outRows = srcRows / 2;
  auto row = [&](int32_t r) {
    return src + static_cast<size_t>(std::clamp(r, 0, srcRows - 1)) * width;
  };
  for (int32_t j = 0; j < outRows; ++j) {
    const int32_t r = 2 * j;
    const uint8_t* taps[12] = {row(r - 5), row(r - 4), row(r - 3), row(r - 2),
                               row(r - 1), row(r),     row(r + 1), row(r + 2),
                               row(r + 3), row(r + 4), row(r + 5), row(r + 6)};
    static constexpr int32_t kWeights[12] = {5, 11, -21, -37, 70, 228, 228, 70, -37, -21, 11, 5};
    uint8_t* o = dst + static_cast<size_t>(j) * width;
    for (int32_t i = 0; i < width; ++i) {
      int32_t sum = 0;
      for (int t = 0; t < 12; ++t) sum += kWeights[t] * taps[t][i];
      o[i] = clipSample((sum + 256) >> 9);
    }
  }
}

// The subpicture must lie wholly inside dst at a non-negative offset. The blend weights dst by
// 255-a and the subpicture by a: at a = 128, to = 0 and from = 200, the result is (25600+128)>>8 =
// 100.
bool overlayFrame(FrameBuffer& dst, FrameBuffer& sub, int32_t x, int32_t y) {
  if (dst.format() != kFormat420 || sub.format() != kFormat420Alpha || x < 0 || y < 0) return false;
  const int32_t sw = sub.width(), sh = sub.height();
  if (static_cast<int64_t>(x) + sw > dst.width() || static_cast<int64_t>(y) + sh > dst.height())
    return false;
  const PlaneDescription d = dst.planes(), s = sub.planes();
  auto blend = [](uint8_t* to, const uint8_t* from, const uint8_t* alpha, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t a = alpha[i];
      to[i] = static_cast<uint8_t>(((255 - a) * to[i] + from[i] * a + 128) >> 8);
    }
  };
  for (int32_t r = 0; r < sh; ++r)
    blend(d.y + static_cast<size_t>(y + r) * d.width + x, s.y + static_cast<size_t>(r) * sw,
          s.alpha + static_cast<size_t>(r) * sw, sw);

  // The alpha plane at chroma resolution, through the picture's scratch frames.
  FrameBuffer& half = sub.scratch(FrameBuffer::kScratch422);
  FrameBuffer& quarter = sub.scratch(FrameBuffer::kScratch420);
  // When the subpicture is under 2x2 or a scratch frame cannot be formatted, luma is already
  // blended, so true is returned with dst's chroma left unchanged.
  if (sw < 2 || sh < 2 || !half.setFormat(sw, sh, kFormat422) ||
      !quarter.setFormat(sw, sh, kFormat420))
    return true;
  const PlaneDescription hp = half.planes(), qp = quarter.planes();
  halveHorizontal(hp.cb, s.alpha, sw, sh);
  halveVertical(qp.cb, hp.cb, sw / 2, sh);
  // Halving an odd x or y rounds the chroma offset down.
  const int32_t cw = s.chromaWidth, ch = s.chromaHeight, cx = x / 2, cy = y / 2;
  for (int32_t r = 0; r < ch; ++r) {
    const size_t to = static_cast<size_t>(cy + r) * d.chromaWidth + cx,
                 from = static_cast<size_t>(r) * cw;
    // Cb and Cr are both blended with the same reduced alpha plane, held in the quarter frame's Cb
    // plane.
    blend(d.cb + to, s.cb + from, qp.cb + from, cw);
    blend(d.cr + to, s.cr + from, qp.cb + from, cw);
  }
  return true;
}

}  // namespace brivane
