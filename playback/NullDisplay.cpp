// SPDX-License-Identifier: GPL-2.0-or-later
// The display that counts instead of drawing.
#include "playback/NullDisplay.h"

namespace brivane {

void NullDisplay::present(const FrameBuffer& frame, bool) {
  Picture p;
  p.width = frame.width();
  p.height = frame.height();
  p.format = frame.format();
  p.pts27MHz = frame.pts27MHz;
  // A cheap sample of the pixels: every 997th byte, enough to see that a
  // different picture arrived.
  const uint8_t* d = frame.data();
  for (size_t i = 0, n = frame.sizeBytes(); i < n; i += 997) p.checksum = p.checksum * 31 + d[i];
  {
    std::lock_guard<std::mutex> lock(m_lastLock);
    m_last = p;
  }
  m_presented.fetch_add(1);
  if (onPresent) onPresent(frame);
}

void NullDisplay::blank() {
  std::lock_guard<std::mutex> lock(m_lastLock);
  m_last = Picture{};
}

NullDisplay::Picture NullDisplay::last() const {
  std::lock_guard<std::mutex> lock(m_lastLock);
  return m_last;
}

}  // namespace brivane
