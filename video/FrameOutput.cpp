// SPDX-License-Identifier: GPL-2.0-or-later
// Output frames from pictures in display order: the field rules, timestamps and film mode.
#include "video/FrameOutput.h"

#include <algorithm>
#include <chrono>

#include "video/FrameCopy.h"

namespace brivane::video {

namespace {
// These are the field argument of copy and copyPicture: the whole frame, the top field from even
// rows, or the bottom field from odd rows.
constexpr int kWhole = -1, kTop = 0, kBottom = 1;

int32_t code(FrameStructure s) { return static_cast<int32_t>(s); }
}  // namespace

// Both slots end empty and nothing is pending, so the next takeFrames takes two fresh frames.
void FrameOutput::releaseFrames() {
  if (m_frameA) m_frameA->release();
  if (m_frameB) m_frameB->release();
  m_frameA = m_frameB = nullptr;
  m_pending = false;
}

// Frames already held stay held; only the field state and the clock restart, so the next
// bottom-first picture fills both fields of A itself.
void FrameOutput::restart(bool film) {
  m_empty = true;
  m_film = film;
  m_clock27MHz = 0;
  m_clockStamped = false;
}

FrameBuffer* FrameOutput::takeFrame() {
  if (!m_pool) return nullptr;
  return m_pool->tryTake(std::chrono::milliseconds(2000));
}

// A slot that already holds a frame is kept, so a field waiting in B survives.
bool FrameOutput::takeFrames() {
  if (!m_frameA) m_frameA = takeFrame();
  if (!m_frameB) m_frameB = takeFrame();
  return m_frameA && m_frameB;
}

// After a repeated bottom field, output moved B, the whole second frame, into A; handing it out
// here leaves both slots empty.
bool FrameOutput::takePending(FrameBuffer*& frame) {
  if (!m_pending) return false;
  frame = m_frameA;
  m_frameA = m_frameB;
  m_frameB = nullptr;
  m_pending = false;
  return true;
}

void FrameOutput::beginDirect() {
  // The duration is in tenths of a millisecond: a period of 0.04 s gives 400.
  m_frameA->durationTenthMs = static_cast<int32_t>(m_framePeriod * 10000);
  const PlaneDescription place = m_frameA->planes();
  m_directPlanes = PlaneSet{};
  m_directPlanes.plane[0] = place.y;
  m_directPlanes.plane[1] = place.cb;
  m_directPlanes.plane[2] = place.cr;
  m_directPlanes.pitch[0] = place.width;
  m_directPlanes.pitch[1] = m_directPlanes.pitch[2] = place.chromaWidth;
  m_directPlanes.width = place.width;
  m_directPlanes.height = place.height;
  // Direct decoding is wanted only for a 4:2:0 frame with all three planes present, and its
  // pitches are taken as the plane widths.
  m_directWanted = m_frameA->format() == kFormat420 && place.y && place.cb && place.cr;
}

const PlaneSet* FrameOutput::directTargetFor(const PictureInfo& info,
                                             bool progressiveSequence) const {
  // Only outputs that put the whole picture into one frame can take it directly; splitting it into
  // fields needs the store.
  return wholeFrame(outputFor(info, progressiveSequence)) ? &m_directPlanes : nullptr;
}

void FrameOutput::copyPicture(const PictureStore& from, FrameBuffer& to, int field) {
  PlaneDescription dst = to.planes();
  PlaneSet src = from.planes();
  uint8_t* dstPlane[3] = {dst.y, dst.cb, dst.cr};
  int dstW[3] = {dst.width, dst.chromaWidth, dst.chromaWidth};
  int dstH[3] = {dst.height, dst.chromaHeight, dst.chromaHeight};
  for (int c = 0; c < 3; ++c) {
    if (!dstPlane[c]) continue;
    // The source chroma planes are half the luma size, and the copy is clipped to the smaller of
    // source and destination.
    int w = std::min(dstW[c], c ? src.width / 2 : src.width);
    int h = std::min(dstH[c], c ? src.height / 2 : src.height);
    if (w <= 0 || h <= 0) continue;
    int first = field < 0 ? 0 : field;
    int stepLines = field < 0 ? 1 : 2;
    // For h = 5, a top field copies rows 0, 2 and 4 ((5 + 1) / 2 = 3 rows) and a bottom field
    // copies rows 1 and 3; the doubled pitches skip the other field's lines.
    int rows = (h - first + stepLines - 1) / stepLines;
    copyRows(dstPlane[c] + static_cast<ptrdiff_t>(first) * dstW[c],
             static_cast<ptrdiff_t>(dstW[c]) * stepLines, src.plane[c] + first * src.pitch[c],
             src.pitch[c] * stepLines, w, rows);
  }
}

FrameOutput::Output FrameOutput::outputFor(const PictureInfo& info,
                                           bool progressiveSequence) const {
  const bool tff = info.topFieldFirst;
  const bool rff = info.repeatFirstField;
  if (progressiveSequence) return Output::Progressive;
  if (!info.progressiveFrame && tff) return Output::Interlaced;
  // A non-progressive frame without top-field-first goes out bottom field first. Outside film
  // mode, so does a progressive frame with neither flag set.
  if (!info.progressiveFrame || (!m_film && !tff && !rff)) return Output::BottomFirst;
  if (m_film) return Output::Film;
  if (tff && !rff) return Output::TopFirst;
  if (tff && rff) return Output::TopFirstRepeated;
  return Output::BottomFirstRepeated;
}

int64_t FrameOutput::stamp(const PictureInfo& info, int64_t adjust27MHz) {
  // A pts of 0 means none, and the clock keeps running from the previous frames; a stamped picture
  // resets the clock to its own time plus adjust.
  if (info.pts27MHz) {
    m_clock27MHz = info.pts27MHz + adjust27MHz;
    m_clockStamped = true;
  }
  return m_clock27MHz;
}

void FrameOutput::copy(const DisplayedPicture& picture, FrameBuffer& to, int field) {
  // A picture decoded into frame A (no store) is only ever shown whole.
  if (picture.store) copyPicture(*picture.store, to, field);
}

void FrameOutput::putWhole(const DisplayedPicture& picture, FrameStructure structure) {
  copy(picture, *m_frameA, kWhole);
  m_frameA->pts27MHz = stamp(picture.info, 0);
  m_frameA->structure = code(structure);
}

void FrameOutput::putBottomFirst(const DisplayedPicture& picture, int64_t half27MHz) {
  // The top field waiting in A (this picture's own when A is empty) goes
  // with this picture's bottom field, half a period earlier.
  copy(picture, *m_frameA, kBottom);
  if (m_empty) copy(picture, *m_frameA, kTop);
  m_frameA->pts27MHz = stamp(picture.info, -half27MHz);
  m_frameA->structure = code(FrameStructure::Interlaced);
}

FrameBuffer* FrameOutput::output(const DisplayedPicture& picture, bool progressiveSequence) {
  const int64_t period = static_cast<int64_t>(m_framePeriod * 27000000.0);
  // At a period of 0.04 s this is 1,080,000 ticks of 27 MHz, and half of it is 540,000.
  const int64_t half = static_cast<int64_t>(static_cast<uint32_t>(period) >> 1);
  FrameBuffer& b = *m_frameB;
  b.durationTenthMs = static_cast<int32_t>(m_framePeriod * 10000);
  int64_t clockStep = period;
  switch (outputFor(picture.info, progressiveSequence)) {
    case Output::Progressive:
      putWhole(picture, FrameStructure::Progressive);
      break;
    case Output::Interlaced:
    case Output::TopFirst:
      putWhole(picture, FrameStructure::Interlaced);
      m_empty = true;
      break;
    case Output::Film:
      putWhole(picture, FrameStructure::Progressive);
      // Film frames last 1.25 periods: at 0.04 s that is 500 tenths of a millisecond and 1,350,000
      // ticks.
      m_frameA->durationTenthMs = static_cast<int32_t>(m_framePeriod * 12500);
      clockStep = period + period / 4;
      m_empty = true;
      break;
    case Output::TopFirstRepeated:
      putWhole(picture, FrameStructure::Interlaced);
      copy(picture, b, kTop);
      b.structure = code(FrameStructure::RepeatedTop);
      // B's repeated top field waits for the next picture's bottom field.
      m_empty = false;
      break;
    case Output::BottomFirst:
      putBottomFirst(picture, half);
      // This picture's top field waits for the next frame.
      copy(picture, b, kTop);
      m_empty = false;
      break;
    case Output::BottomFirstRepeated:
      putBottomFirst(picture, half);
      // The repeated field makes a whole frame of this picture after A.
      copy(picture, b, kWhole);
      b.structure = code(FrameStructure::Interlaced);
      // With A stamped at c, B gets c + period, and the step below moves the clock on to c + 2
      // periods.
      m_clock27MHz += period;
      b.pts27MHz = m_clock27MHz;
      m_empty = true;
      m_pending = true;
      break;
  }
  m_clock27MHz += clockStep;

  // A goes out and B becomes A; the empty B slot is refilled by the next takeFrames.
  FrameBuffer* out = m_frameA;
  m_frameA = m_frameB;
  m_frameB = nullptr;
  return out;
}

}  // namespace brivane::video
