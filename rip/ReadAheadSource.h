// SPDX-License-Identifier: GPL-2.0-or-later
// A rip source that fetches the next blocks of another on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "rip/RipSource.h"

namespace brivane::rip {

// Decoding the movie's sound and writing (or encoding) it are separate work:
// with the fetching on its own thread the rip worker writes one block while
// the next ones are being made, on another core. What comes out is exactly
// what the wrapped source hands out, block by block, and positionBytes() is
// the wrapped source's position as it was right after the block last handed
// out was fetched, so a job stops at the same block as without read-ahead.
//
// The thread starts at the first fetch() and reads ahead in blocks of that
// size; stop() ends it before stopping the wrapped source.
class ReadAheadSource : public RipSource {
 public:
  // Keeps about framesAhead stereo frames (at least two blocks) fetched.
  explicit ReadAheadSource(RipSource& inner, uint32_t framesAhead = 65536);
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  uint32_t sourceRateHz() const override { return m_inner.sourceRateHz(); }
  int64_t lengthBytes() const override { return m_inner.lengthBytes(); }
  bool prepare(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) override;
  uint32_t fetch(uint32_t frames, const int16_t** block) override;
  int64_t positionBytes() const override;
  void stop() override;

 private:
  struct Slot {
    std::vector<int16_t> samples;  // blockFrames stereo frames
    uint32_t sound = 0;            // frames of sound in it; 0 marks the end
    int64_t position = 0;          // the wrapped source's position after it
  };

  void produce();
  void endThread();
  // Copies whatever the caller asks in another size out of the slots.
  uint32_t gather(uint32_t frames, const int16_t** block);
  // A slot with less sound than a block held the last of it.
  bool lastSlotWasShort() const;
  // Gives back the current slot and takes the next, waiting for it;
  // nullptr once the sound has ended.
  Slot* takeSlot();
  void releaseSlot();

  RipSource& m_inner;
  uint32_t m_framesAhead;
  std::vector<Slot> m_slots;
  uint32_t m_blockFrames = 0;
  std::thread m_thread;

  std::mutex m_lock;
  std::condition_variable m_changed;
  uint64_t m_filled = 0;    // slots the thread has filled, in all
  uint64_t m_released = 0;  // slots the caller has given back, in all
  bool m_stopping = false;

  // The caller's side.
  uint64_t m_taken = 0;       // slots the caller has taken, in all
  Slot* m_current = nullptr;  // the slot in the caller's hands
  uint32_t m_offset = 0;      // frames of it already handed out
  bool m_ended = false;
  bool m_started = false;
  bool m_direct = false;  // fetching on the caller's thread
  int64_t m_position = 0;
  std::vector<int16_t> m_gathered;
};

}  // namespace brivane::rip
