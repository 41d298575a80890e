// SPDX-License-Identifier: GPL-2.0-or-later
// A fixed set of reference-counted frames of one size and format.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "picture/FrameBuffer.h"

namespace brivane {

// The decoder takes frames, fills them and hands them on; whoever holds the
// last reference releases it and the frame returns to the free list. Free
// frames are handed out oldest first (first in, first out), so a frame just
// given back is reused last.
class FramePool {
 public:
  // Makes count frames of that size and format, all free. A frame whose
  // allocation fails has capacity 0 (see FrameBuffer::setFormat).
  FramePool(int32_t width, int32_t height, int32_t format, int32_t count);
  // Deletes every frame. All frames taken must have been released: a frame
  // still held is deleted with the pool.
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // Waits until a frame is free, removes the oldest free frame from the list
  // and gives it one reference. Blocks for ever when nothing is ever released.
  FrameBuffer* take();
  // As take(), but gives up after timeout and returns nullptr.
  FrameBuffer* tryTake(std::chrono::milliseconds timeout);
  // Appends frame to the free list and wakes one waiting take(). Called by
  // FrameBuffer::release() when the last reference goes.
  void giveBack(FrameBuffer* frame);

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  int32_t format() const { return m_format; }
  int32_t count() const { return static_cast<int32_t>(m_frames.size()); }
  int32_t freeCount() const;

 private:
  int32_t m_width;
  int32_t m_height;
  int32_t m_format;
  std::vector<std::unique_ptr<FrameBuffer>> m_frames;
  mutable std::mutex m_lock;
  std::condition_variable m_freed;
  std::deque<FrameBuffer*> m_free;
};

}  // namespace brivane
