// SPDX-License-Identifier: GPL-2.0-or-later
// A decoded picture: planar 4:2:0 with the luma plane, then Cr, then Cb, each with a pitch equal to
// its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "video/MotionCompensation.h"

namespace brivane::video {

class PictureStore {
 public:
  // Takes the new size; the memory is allocated anew only when it needs more
  // than it holds. Width and height are multiples of 16. False when out of memory.
  bool resize(int width, int height);

  int width() const { return m_width; }
  int height() const { return m_height; }
  // Y, then Cr, then Cb, without gaps (the frame buffer layout of format 8).
  uint8_t* data() { return m_data.get(); }
  const uint8_t* data() const { return m_data.get(); }
  size_t sizeBytes() const { return static_cast<size_t>(m_width) * m_height * 3 / 2; }

  uint8_t* y() const { return m_data.get(); }
  uint8_t* cr() const { return m_data.get() + static_cast<size_t>(m_width) * m_height; }
  uint8_t* cb() const { return cr() + static_cast<size_t>(m_width) * m_height / 4; }

  // The planes as the decoder addresses them (0 = Y, 1 = Cb, 2 = Cr).
  PlaneSet planes() const;

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], FreeDeleter> m_data;
  size_t m_capacity = 0;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace brivane::video
