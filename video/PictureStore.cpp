// SPDX-License-Identifier: GPL-2.0-or-later
// A decoded picture's memory, grown only when a larger size needs more.
#include "video/PictureStore.h"

#include <cstdlib>
#include <cstring>

namespace brivane::video {

void PictureStore::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

bool PictureStore::resize(int width, int height) {
  size_t need = static_cast<size_t>(width) * height * 3 / 2;
  if (need > m_capacity) {
    // 16 bytes of slack: the prediction kernels may read a little past a row end.
    size_t bytes = (need + 16 + 63) & ~size_t{63};
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    if (!p) return false;
    std::memset(p, 0, bytes);
    m_data.reset(p);
    m_capacity = need;
  }
  m_width = width;
  m_height = height;
  return true;
}

PlaneSet PictureStore::planes() const {
  PlaneSet p;
  p.plane[0] = y();
  p.plane[1] = cb();
  p.plane[2] = cr();
  p.pitch[0] = m_width;
  p.pitch[1] = p.pitch[2] = m_width / 2;
  p.width = m_width;
  p.height = m_height;
  return p;
}

}  // namespace brivane::video
