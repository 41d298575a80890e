// SPDX-License-Identifier: GPL-2.0-or-later
// The frame pool: a blocking take over a first-in first-out free list.
#include "picture/FramePool.h"

namespace brivane {

FramePool::FramePool(int32_t width, int32_t height, int32_t format, int32_t count)
    : m_width(width), m_height(height), m_format(format) {
  for (int32_t i = 0; i < count; ++i) {
    auto frame = std::make_unique<FrameBuffer>(this);
    frame->setFormat(width, height, format);
    m_free.push_back(frame.get());
    m_frames.push_back(std::move(frame));
  }
}

FramePool::~FramePool() = default;

FrameBuffer* FramePool::take() {
  std::unique_lock lock(m_lock);
  m_freed.wait(lock, [this] { return !m_free.empty(); });
  FrameBuffer* frame = m_free.front();
  m_free.pop_front();
  frame->addRef();
  return frame;
}

FrameBuffer* FramePool::tryTake(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  if (!m_freed.wait_for(lock, timeout, [this] { return !m_free.empty(); })) return nullptr;
  FrameBuffer* frame = m_free.front();
  m_free.pop_front();
  frame->addRef();
  return frame;
}

void FramePool::giveBack(FrameBuffer* frame) {
  // Signal under the lock: whoever sees the frame back may destroy the pool
  // at once, and must not find this thread still inside notify_one().
  std::lock_guard lock(m_lock);
  m_free.push_back(frame);
  m_freed.notify_one();
}

int32_t FramePool::freeCount() const {
  std::lock_guard lock(m_lock);
  return static_cast<int32_t>(m_free.size());
}

}  // namespace brivane
