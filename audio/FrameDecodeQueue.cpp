// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding audio frames in stream order on a thread of its own.
#include "audio/FrameDecodeQueue.h"

#include <algorithm>

#include "audio/AudioTimeline.h"

namespace brivane {

FrameDecodeQueue::FrameDecodeQueue(Decode decode)
    : m_decode(std::move(decode)), m_thread(&FrameDecodeQueue::run, this) {}

FrameDecodeQueue::~FrameDecodeQueue() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stopping = true;
  }
  m_work.notify_one();
  m_thread.join();
}

void FrameDecodeQueue::push(FrameList::iterator first, FrameList::iterator end) {
  if (first == end) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = first; it != end; ++it) {
      // Allocated here, on the caller's thread, so the decoding thread never
      // allocates and a failure surfaces where it can be handled.
      const size_t frames =
          static_cast<size_t>(std::max(it->samples, AudioTimeline::kMaxFrameSamples));
      it->pcm = std::make_unique<int16_t[]>(2 * frames);
      m_queue.push_back(&*it);
    }
  }
  m_work.notify_one();
}

void FrameDecodeQueue::settle() {
  std::unique_lock<std::mutex> g(m_lock);
  m_idle.wait(g, [this] { return m_queue.empty() && !m_busy; });
}

void FrameDecodeQueue::run() {
  std::unique_lock<std::mutex> g(m_lock);
  for (;;) {
    m_work.wait(g, [this] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) return;
    AudioFrame* frame = m_queue.front();
    m_queue.pop_front();
    m_busy = true;
    g.unlock();
    m_decode(*frame, frame->pcm.get());
    g.lock();
    m_busy = false;
    if (m_queue.empty()) m_idle.notify_all();
  }
}

}  // namespace brivane
