// SPDX-License-Identifier: GPL-2.0-or-later
// A display that shows nothing: it counts the pictures handed to it and
// remembers the last one, for tests and the command line.
#pragma once

#include <atomic>
#include <functional>

#include "playback/MovieDisplay.h"

namespace brivane {

class NullDisplay : public MovieDisplay {
 public:
  struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    int64_t pts27MHz = 0;
    uint32_t checksum = 0;  // of the pixels, to tell pictures apart
  };

  // Pictures presented (shown or repainted) since creation.
  uint64_t presented() const { return m_presented.load(); }
  Picture last() const;

  // Called under the display lock for every picture presented, on the
  // presenting thread. Set before playback starts.
  std::function<void(const FrameBuffer&)> onPresent;

 protected:
  void present(const FrameBuffer& frame, bool redraw) override;
  void blank() override;

 private:
  std::atomic<uint64_t> m_presented{0};
  mutable std::mutex m_lastLock;
  Picture m_last;
};

}  // namespace brivane
