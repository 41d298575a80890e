// SPDX-License-Identifier: GPL-2.0-or-later
// The display contract's shared part: saved picture, lock, playing flag.
#include "playback/MovieDisplay.h"

#include <cstring>

namespace brivane {

namespace {
// Accepts only pictures with pixels, a positive size and one of the two formats present() handles,
// so back ends never see any other. show(), store(), repaint() and clear() all hold one lock, so a
// present() never runs while the saved copy changes.
bool drawable(const FrameBuffer& frame) {
  return frame.data() && frame.width() > 0 && frame.height() > 0 &&
         (frame.format() == kFormat420 || frame.format() == kFormatRgb32);
}
}  // namespace

bool copyFrame(FrameBuffer& dst, const FrameBuffer& src) {
  if (!src.data() || src.sizeBytes() == 0) return false;
  // The bytes are copied only after dst has accepted src's size, format and structure.
  if (!dst.setFormat(src.width(), src.height(), src.format(), src.structure)) return false;
  std::memcpy(dst.data(), src.data(), src.sizeBytes());
  dst.pts27MHz = src.pts27MHz;
  dst.durationTenthMs = src.durationTenthMs;
  dst.structure = src.structure;
  return true;
}

void MovieDisplay::show(const FrameBuffer& frame, bool redraw) {
  if (!drawable(frame)) return;
  std::lock_guard<std::mutex> lock(m_lock);
  present(frame, redraw);
}

void MovieDisplay::store(const FrameBuffer& frame) {
  if (!drawable(frame)) return;
  std::lock_guard<std::mutex> lock(m_lock);
  // A failed copy clears m_hasSaved, so repaint() then draws nothing rather than the old picture.
  m_hasSaved = copyFrame(m_saved, frame);
}

void MovieDisplay::repaint() {
  if (playing()) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_hasSaved) present(m_saved, true);
}

void MovieDisplay::clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Dropped with the blank, so a later repaint() cannot bring the cleared picture back.
  m_hasSaved = false;
  blank();
}

}  // namespace brivane
