// SPDX-License-Identifier: GPL-2.0-or-later
// The picture filter stages.
#include "picture/PictureFilter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brivane {

namespace {

// Widens both factors to size_t before multiplying, so a byte offset such as 1920 * 1080 cannot
// overflow int32; every offset in this file goes through it.
size_t area(int32_t w, int32_t h) { return static_cast<size_t>(w) * static_cast<size_t>(h); }

// A frame counts as 4:2:0 only when it also has pixel memory, so no stage writes through a null
// plane.
bool is420(const FrameBuffer& f) { return f.format() == kFormat420 && f.data() != nullptr; }

// Sets w bytes in each of h rows, starting at column x of row y, with pitch bytes per row.
void fillRect(uint8_t* plane, int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h,
              uint8_t value) {
  // Clamping in maskPlane can leave an empty strip, and a negative w must not reach memset, where
  // it would become a huge size_t.
  if (w <= 0 || h <= 0) return;
  for (int32_t r = 0; r < h; ++r)
    std::memset(plane + area(pitch, y + r) + x, value, static_cast<size_t>(w));
}

// Paints the borders of one plane, leaving the inner rectangle.
void maskPlane(uint8_t* plane, int32_t w, int32_t h, int32_t top, int32_t bottom, int32_t left,
               int32_t right, uint8_t value) {
  // Clamps so that the top and bottom strips never overlap or leave the plane: for h = 10, top 7
  // and bottom 6 become 7 and 3, and innerRows is 0.
  top = std::min(top, h);
  bottom = std::min(bottom, h - top);
  fillRect(plane, w, 0, 0, w, top, value);
  fillRect(plane, w, 0, h - bottom, w, bottom, value);
  const int32_t innerRows = h - top - bottom;
  left = std::min(left, w);
  right = std::min(right, w - left);
  // The top and bottom strips already cover whole rows, so the side strips span only the rows
  // between them. Left and right are clamped the same way as top and bottom.
  fillRect(plane, w, 0, top, left, innerRows, value);
  fillRect(plane, w, w - right, top, right, innerRows, value);
}

}  // namespace

// An in-place stage writes into the frame it is given, so it needs no frame of its own.
bool PictureFilter::prepare() {
  if (worksInPlace()) return true;
  return m_own.setFormat(m_output.width, m_output.height, m_output.format, m_output.structure);
}

// Format none at size 0 drops the own frame's memory until the next prepare().
void PictureFilter::finish() { m_own.setFormat(0, 0, kFormatNone); }

bool PictureFilter::run(const FrameBuffer& in, FrameBuffer& out) {
  if (!worksInPlace()) return process(in, out);
  // Copying into out first leaves in unchanged. When in and out are the same frame, the stage
  // works on it directly.
  if (&in != &out) {
    if (!out.setFormat(in.width(), in.height(), in.format(), in.structure)) return false;
    std::memcpy(out.data(), in.data(), in.sizeBytes());
  }
  return processInPlace(out);
}

// These defaults cover the variant a stage does not override; returning false makes run() report
// that nothing was done.
bool PictureFilter::process(const FrameBuffer&, FrameBuffer&) { return false; }
bool PictureFilter::processInPlace(FrameBuffer&) { return false; }

// --- deinterlace

bool DeinterlaceFilter::negotiate(const FrameDescription& in) {
  // Only planar 4:2:0 reaches the chain; the RGB variant with its threshold
  // is not needed.
  (void)m_threshold;
  (void)m_blend;
  // The output keeps the input size and is marked progressive, since each row now mixes both
  // fields.
  if (in.format != kFormat420 || in.width < 1 || in.height < 1) return false;
  m_output = {in.width, in.height, kFormat420, kStructureProgressive};
  return true;
}

bool DeinterlaceFilter::process(const FrameBuffer& in, FrameBuffer& out) {
  if (!is420(in) || !is420(out) || in.width() != out.width() || in.height() != out.height())
    return false;
  const PlaneDescription s = in.planes(), d = out.planes();
  struct Plane {
    const uint8_t* src;
    uint8_t* dst;
    int32_t w, h;
  } planes[3] = {{s.y, d.y, s.width, s.height},
                 {s.cr, d.cr, s.chromaWidth, s.chromaHeight},
                 {s.cb, d.cb, s.chromaWidth, s.chromaHeight}};
  for (const Plane& p : planes) {
    // A plane with no rows or columns is skipped, which also keeps p.h - 1 below from going
    // negative.
    if (p.w <= 0 || p.h <= 0) continue;
    // Output row r is the truncating average of source rows r and r + 1: samples 100 and 51 give
    // 75.
    for (int32_t r = 0; r + 1 < p.h; ++r) {
      const uint8_t* a = p.src + area(p.w, r);
      const uint8_t* b = a + p.w;
      uint8_t* o = p.dst + area(p.w, r);
      for (int32_t i = 0; i < p.w; ++i) o[i] = static_cast<uint8_t>((a[i] + b[i]) >> 1);
    }
    // The last row has no row below it, so it is copied unchanged.
    std::memcpy(p.dst + area(p.w, p.h - 1), p.src + area(p.w, p.h - 1), static_cast<size_t>(p.w));
  }
  return true;
}

// --- letterbox mask

bool LetterboxFilter::negotiate(const FrameDescription& in) {
  if (in.format != kFormat420) return false;
  if (m_top < 0 || m_bottom < 0 || m_left < 0 || m_right < 0) return false;
  // Each border may take at most half its side; the doubling is done in int64 so it cannot
  // overflow. For a height of 576, top and bottom may each be up to 288.
  if (2 * static_cast<int64_t>(m_top) > in.height ||
      2 * static_cast<int64_t>(m_bottom) > in.height ||
      2 * static_cast<int64_t>(m_left) > in.width || 2 * static_cast<int64_t>(m_right) > in.width)
    return false;
  m_output = in;
  return true;
}

bool LetterboxFilter::processInPlace(FrameBuffer& frame) {
  if (!is420(frame)) return false;
  const PlaneDescription p = frame.planes();
  // Luma borders get 0 and chroma borders 128. Chroma planes have half the resolution, so each
  // border is halved with truncation: a top of 5 luma rows paints 2 chroma rows.
  maskPlane(p.y, p.width, p.height, m_top, m_bottom, m_left, m_right, 0);
  for (uint8_t* plane : {p.cb, p.cr})
    maskPlane(plane, p.chromaWidth, p.chromaHeight, m_top / 2, m_bottom / 2, m_left / 2,
              m_right / 2, 128);
  return true;
}

// --- crop

bool CropFilter::active() const {
  // The size comes from the corners: left 8 and right 728 give a width of 720, which is 45 * 16
  // and is accepted.
  const int32_t w = m_right - m_left, h = m_bottom - m_top;
  return w > 0 && h > 0 && w % 16 == 0 && h % 16 == 0;
}

bool CropFilter::negotiate(const FrameDescription& in) {
  // An inactive crop refuses its input rather than passing it through.
  if (!active() || in.format != kFormat420) return false;
  // Together with the positive size from active(), this keeps the rectangle inside the input.
  if (m_left < 0 || m_top < 0 || m_right > in.width || m_bottom > in.height) return false;
  m_output = {m_right - m_left, m_bottom - m_top, in.format, kStructureProgressive};
  return true;
}

bool CropFilter::process(const FrameBuffer& in, FrameBuffer& out) {
  // Checks again against the actual frames, because the copies below index the source by the crop
  // corners.
  if (!is420(in) || !is420(out) || out.width() != m_right - m_left ||
      out.height() != m_bottom - m_top || m_right > in.width() || m_bottom > in.height())
    return false;
  const PlaneDescription s = in.planes(), d = out.planes();
  // Copies dh rows of dw bytes from (x, y) of a source with pitch sw into a destination whose
  // pitch is dw.
  auto copy = [](uint8_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw, int32_t x,
                 int32_t y) {
    for (int32_t r = 0; r < dh; ++r)
      std::memcpy(dst + area(dw, r), src + area(sw, y + r) + x, static_cast<size_t>(dw));
  };
  copy(d.y, d.width, d.height, s.y, s.width, m_left, m_top);
  // The chroma corners are halved. Crop sizes are multiples of 16, so the chroma sizes are exact
  // halves.
  copy(d.cb, d.chromaWidth, d.chromaHeight, s.cb, s.chromaWidth, m_left / 2, m_top / 2);
  copy(d.cr, d.chromaWidth, d.chromaHeight, s.cr, s.chromaWidth, m_left / 2, m_top / 2);
  return true;
}

// --- brightness

bool BrightnessFilter::negotiate(const FrameDescription& in) {
  if (m_level < 0 || m_level > 255 || in.format != kFormat420) return false;
  m_output = in;
  return true;
}

bool BrightnessFilter::processInPlace(FrameBuffer& frame) {
  if (!is420(frame)) return false;
  // Level 128 gives a delta of 0 and leaves the frame as it is; level 160 adds 32. Only the Y
  // plane, the first width * height bytes, is changed.
  const int32_t delta = m_level - 128;
  if (delta == 0) return true;
  uint8_t* y = frame.data();
  const size_t n = area(frame.width(), frame.height());
  for (size_t i = 0; i < n; ++i) y[i] = clipSample(y[i] + delta);
  return true;
}

// --- resize

ResizeFilter::ResizeFilter(const Settings& settings) : m_settings(settings) {
  m_configured = settings.targetWidth >= 4 && settings.targetHeight >= 4;
  if (settings.keepAspect) {
    // An aspect ratio outside (0, 1] falls back to 0.75, so 0 or 1.2 becomes 4:3.
    auto usable = [](double a) { return a > 0.0 && a <= 1.0 ? a : 0.75; };
    m_settings.sourceAspect = usable(settings.sourceAspect);
    m_settings.targetAspect = usable(settings.targetAspect);
  }
}

bool ResizeFilter::negotiate(const FrameDescription& in) {
  if (!m_configured || in.format != kFormat420 || in.width < 1 || in.height < 1) return false;
  const int32_t W = m_settings.targetWidth, H = m_settings.targetHeight;
  // Placement is reset on every negotiation, so a rebuild never keeps an old rectangle.
  m_x = m_y = 0;
  m_width = W;
  m_height = H;
  m_mask.reset();
  if (m_settings.keepAspect) {
    const double as = m_settings.sourceAspect, at = m_settings.targetAspect;
    // The condition reduces to sourceAspect > targetAspect: a source that is relatively taller
    // than the target is narrowed, otherwise it is shortened. A 4:3 source (0.75) in a 720-wide
    // 16:9 target (0.5625) gets a width of 720 * 0.5625 / 0.75 = 540 and x = 90.
    if (as / ((static_cast<double>(W) / H) * at) > static_cast<double>(H) / W) {
      m_width = static_cast<int32_t>(W * at / as);
      // Sizes and offsets are kept even, so the chroma rectangle starts and ends on whole chroma
      // samples.
      m_width -= m_width & 1;
      m_width = std::min(m_width, W);
      m_x = ((W - m_width) / 2) & ~1;
    } else {
      // A 16:9 source in a 576-high 4:3 target gets a height of 576 * 0.5625 / 0.75 = 432 and y =
      // 72.
      m_height = static_cast<int32_t>(H * as / at);
      m_height -= m_height & 1;
      m_height = std::min(m_height, H);
      m_y = ((H - m_height) / 2) & ~1;
    }
  }
  // The chroma planes are scaled to half the picture size, and the scaler
  // divides by the output size less one.
  if (m_width < 4 || m_height < 4) return false;
  m_output = {W, H, kFormat420, kStructureProgressive};
  if (m_settings.keepAspect) {
    // The mask paints the area around the picture, which process() never writes. In the 540-wide
    // example, the left and right borders are 90 each. Centring keeps each border within the half
    // that the letterbox stage accepts.
    m_mask = std::make_unique<LetterboxFilter>(m_y, H - m_y - m_height, m_x, W - m_x - m_width);
    if (!m_mask->negotiate(m_output)) return false;
  }
  return true;
}

bool ResizeFilter::process(const FrameBuffer& in, FrameBuffer& out) {
  if (!is420(in) || !is420(out) || out.width() != m_output.width || out.height() != m_output.height)
    return false;
  const PlaneDescription s = in.planes(), d = out.planes();
  // The luma destination starts at the picture rectangle and keeps the full output pitch.
  scalePlaneBilinear(d.y + area(d.width, m_y) + m_x, d.width, m_width, m_height, s.y, s.width,
                     s.height);
  // With m_x = 90, chroma starts at column 45 and at row m_y / 2.
  const size_t chromaAt = area(d.chromaWidth, m_y / 2) + static_cast<size_t>(m_x / 2);
  if (s.chromaWidth > 0 && s.chromaHeight > 0) {
    scalePlaneBilinear(d.cb + chromaAt, d.chromaWidth, m_width / 2, m_height / 2, s.cb,
                       s.chromaWidth, s.chromaHeight);
    scalePlaneBilinear(d.cr + chromaAt, d.chromaWidth, m_width / 2, m_height / 2, s.cr,
                       s.chromaWidth, s.chromaHeight);
  }
  // The mask runs on out itself, so run() skips its copy and paints in place.
  if (m_mask) m_mask->run(out, out);
  return true;
}

void scalePlaneBilinear(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                        const uint8_t* src, int32_t srcWidth, int32_t srcHeight) {
  // The mapping divides by dstWidth - 1 and by dstHeight - 1, so each output side needs at least 2
  // samples.
  if (dstWidth < 2 || dstHeight < 2 || srcWidth < 1 || srcHeight < 1) return;
  // 1 << 14 stands for 1.0 in the fixed-point positions and weights.
  constexpr int32_t kOne = 1 << 14;
  // Source position of each output column: integer part and 14-bit fraction.
  std::vector<int32_t> column(static_cast<size_t>(dstWidth)),
      fraction(static_cast<size_t>(dstWidth));
  for (int32_t i = 0; i < dstWidth; ++i) {
    // Maps output column i onto 0..srcWidth - 1. For srcWidth 720 and dstWidth 540, column 1 gives
    // pos = 719 * 16384 / 539 = 21855, which is source column 1 with fraction 5471.
    const int64_t pos = static_cast<int64_t>(i) * (srcWidth - 1) * kOne / (dstWidth - 1);
    column[static_cast<size_t>(i)] = static_cast<int32_t>(pos >> 14);
    fraction[static_cast<size_t>(i)] = static_cast<int32_t>(pos & (kOne - 1));
  }
  // Horizontally scaled source rows, kept while consecutive output rows use them.
  std::vector<int32_t> rows[2] = {std::vector<int32_t>(static_cast<size_t>(dstWidth)),
                                  std::vector<int32_t>(static_cast<size_t>(dstWidth))};
  // -1 marks a slot that holds no row yet.
  int32_t rowIndex[2] = {-1, -1};
  auto scaledRow = [&](int32_t r) -> const std::vector<int32_t>& {
    for (int k = 0; k < 2; ++k)
      if (rowIndex[k] == r) return rows[k];
    // Replace the row that is not the other one in use (the older one).
    const int k = rowIndex[0] < rowIndex[1] ? 0 : 1;
    const uint8_t* s = src + area(srcWidth, r);
    for (int32_t i = 0; i < dstWidth; ++i) {
      const int32_t c = column[static_cast<size_t>(i)], f = fraction[static_cast<size_t>(i)];
      // The last column has no right neighbour, so it blends with itself.
      const int32_t next = std::min(c + 1, srcWidth - 1);
      rows[k][static_cast<size_t>(i)] =
          std::min((s[c] * (kOne - f) + s[next] * f + kOne / 2) >> 14, 32767);
    }
    rowIndex[k] = r;
    return rows[k];
  };
  for (int32_t j = 0; j < dstHeight; ++j) {
    // The same mapping applies vertically: r is the upper source row and g is its weight toward
    // the row below.
    const int64_t pos = static_cast<int64_t>(j) * (srcHeight - 1) * kOne / (dstHeight - 1);
    const int32_t r = static_cast<int32_t>(pos >> 14), g = static_cast<int32_t>(pos & (kOne - 1));
    const std::vector<int32_t>& upper = scaledRow(r);
    // On the last source row, lower is the same row as upper and is found in the cache without
    // being scaled again.
    const std::vector<int32_t>& lower = scaledRow(std::min(r + 1, srcHeight - 1));
    uint8_t* o = dst + area(dstPitch, j);
    for (int32_t i = 0; i < dstWidth; ++i) {
      const int32_t v = (upper[static_cast<size_t>(i)] * (kOne - g) +
                         lower[static_cast<size_t>(i)] * g + kOne / 2) >>
                        14;
      o[i] = clipSample(v);
    }
  }
}

}  // namespace brivane
