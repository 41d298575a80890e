// SPDX-License-Identifier: GPL-2.0-or-later
// Decodes assembled audio frames in stream order on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/FrameAssembler.h"

namespace brivane {

// Decoding is most of the work of turning a movie's sound into PCM. Frames
// are queued as soon as they are assembled, so they are decoded on another
// core while the packets after them are still being read; the time line then
// only copies each frame's samples into place.
//
// Every frame is decoded, in the order it was assembled, exactly once: the
// decoder's history (overlap, bit reservoir) is that of the stream.
class FrameDecodeQueue {
 public:
  // decode(frame, out) writes at most max(frame.samples,
  // AudioTimeline::kMaxFrameSamples) stereo frames.
  using Decode = std::function<void(const AudioFrame&, int16_t*)>;

  explicit FrameDecodeQueue(Decode decode);
  ~FrameDecodeQueue();
  FrameDecodeQueue(const FrameDecodeQueue&) = delete;
  FrameDecodeQueue& operator=(const FrameDecodeQueue&) = delete;

  // Queues the frames from first to the end of the list. Each gets its pcm
  // here (silent until decoded); the frames must stay where they are, and
  // their pcm untouched, until settle() has returned.
  void push(FrameList::iterator first, FrameList::iterator end);
  // Returns once every frame queued so far has been decoded.
  void settle();

 private:
  void run();

  Decode m_decode;
  std::mutex m_lock;
  std::condition_variable m_work;
  std::condition_variable m_idle;
  std::deque<AudioFrame*> m_queue;
  bool m_busy = false;
  bool m_stopping = false;
  std::thread m_thread;  // last: it starts once everything it uses exists
};

}  // namespace brivane
