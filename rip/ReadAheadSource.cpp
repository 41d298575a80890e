// SPDX-License-Identifier: GPL-2.0-or-later
// Fetching a rip source's blocks ahead of the rip worker, on a thread of its own.
#include "rip/ReadAheadSource.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace brivane::rip {

ReadAheadSource::ReadAheadSource(RipSource& inner, uint32_t framesAhead)
    : m_inner(inner), m_framesAhead(framesAhead) {}

ReadAheadSource::~ReadAheadSource() { endThread(); }

bool ReadAheadSource::prepare(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) {
  // The producer thread is joined before the counters and flags are reset, since it reads
  // m_filled, m_released and the slots. With m_started false, the next fetch() sizes the slots and
  // starts a thread afresh.
  endThread();
  m_filled = m_released = m_taken = 0;
  m_current = nullptr;
  m_ended = m_started = m_direct = false;
  m_offset = 0;
  if (!m_inner.prepare(fromBytes, toBytes, rateHz)) return false;
  m_position = m_inner.positionBytes();
  return true;
}

void ReadAheadSource::produce() {
  for (;;) {
    Slot* slot;
    {
      std::unique_lock<std::mutex> g(m_lock);
      // The slots form a ring, and m_filled - m_released counts those filled and not yet given
      // back. With 4 slots, 4 filled and 1 released, the thread fills index 4 % 4 = 0, the slot
      // given back first. The caller reads only slots below m_filled, so this one is filled
      // outside the lock.
      m_changed.wait(g, [this] { return m_stopping || m_filled - m_released < m_slots.size(); });
      if (m_stopping) return;
      slot = &m_slots[m_filled % m_slots.size()];
    }
    const int16_t* block = nullptr;
    uint32_t sound = m_inner.fetch(m_blockFrames, &block);
    if (!block) sound = 0;
    sound = std::min(sound, m_blockFrames);
    if (sound > 0) std::memcpy(slot->samples.data(), block, size_t{m_blockFrames} * 4);
    slot->sound = sound;
    slot->position = m_inner.positionBytes();
    {
      std::lock_guard<std::mutex> g(m_lock);
      ++m_filled;
    }
    m_changed.notify_all();
    // A slot with no sound is the end mark: the thread returns once it is published, and
    // takeSlot() turns it into m_ended.
    if (sound == 0) return;  // the end of the sound: nothing more to fetch
  }
}

ReadAheadSource::Slot* ReadAheadSource::takeSlot() {
  // Giving the current slot back first lets a producer waiting on a full ring go on while this
  // call waits for the next slot.
  releaseSlot();
  if (m_ended) return nullptr;
  std::unique_lock<std::mutex> g(m_lock);
  m_changed.wait(g, [this] { return m_filled > m_taken; });
  Slot* slot = &m_slots[m_taken % m_slots.size()];
  ++m_taken;
  m_position = slot->position;
  if (slot->sound == 0) {
    m_ended = true;  // the end mark: given back at once
    ++m_released;
    g.unlock();
    m_changed.notify_all();
    return nullptr;
  }
  m_current = slot;
  m_offset = 0;
  return slot;
}

void ReadAheadSource::releaseSlot() {
  if (!m_current) return;
  m_current = nullptr;
  {
    std::lock_guard<std::mutex> g(m_lock);
    ++m_released;
  }
  m_changed.notify_all();
}

uint32_t ReadAheadSource::fetch(uint32_t frames, const int16_t** block) {
  *block = nullptr;
  if (frames == 0) return 0;
  if (!m_started) {
    m_started = true;
    m_blockFrames = frames;
    // The slot count is framesAhead rounded up to whole blocks, at least two. For example, 65536
    // frames ahead in blocks of 1152 gives (65536 + 1151) / 1152 = 57 slots.
    m_slots.resize(std::max<size_t>(2, (size_t{m_framesAhead} + frames - 1) / frames));
    for (auto& s : m_slots) s.samples.assign(size_t{frames} * 2, 0);
    try {
      m_thread = std::thread(&ReadAheadSource::produce, this);
    } catch (const std::system_error&) {
      m_direct = true;  // no thread to be had: fetch on the caller's
    }
  }
  if (m_direct) {
    const uint32_t sound = m_inner.fetch(frames, block);
    m_position = m_inner.positionBytes();
    return sound;
  }
  // When the caller asks in the first block size and nothing of the current slot is left, the
  // slot's own buffer is handed out without a copy. Setting m_offset to its sound marks it as used
  // up.
  if (frames != m_blockFrames || (m_current && m_offset < m_current->sound))
    return gather(frames, block);
  // A short slot held the last of the sound, so no further slot is waited for.
  if (lastSlotWasShort()) m_ended = true;
  Slot* slot = takeSlot();
  if (!slot) return 0;
  *block = slot->samples.data();
  m_offset = slot->sound;
  return slot->sound;
}

bool ReadAheadSource::lastSlotWasShort() const {
  return m_current && m_current->sound < m_blockFrames;
}

uint32_t ReadAheadSource::gather(uint32_t frames, const int16_t** block) {
  // Copies across slot boundaries: with blocks of 1152, a request for 4000 frames takes three
  // whole slots and 544 frames of a fourth, whose rest the next call hands out first.
  m_gathered.assign(size_t{frames} * 2, 0);
  uint32_t got = 0;
  while (got < frames) {
    if (!m_current || m_offset >= m_current->sound) {
      if (lastSlotWasShort()) m_ended = true;
      if (!takeSlot()) break;
    }
    const uint32_t n = std::min(frames - got, m_current->sound - m_offset);
    std::memcpy(m_gathered.data() + size_t{got} * 2,
                m_current->samples.data() + size_t{m_offset} * 2, size_t{n} * 4);
    got += n;
    m_offset += n;
  }
  if (got > 0) *block = m_gathered.data();
  return got;
}

int64_t ReadAheadSource::positionBytes() const {
  // Before the first fetch, no slot has a position yet.
  return m_started ? m_position : m_inner.positionBytes();
}

void ReadAheadSource::endThread() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
  // Cleared after the join so that a later prepare() and fetch() can start a thread again.
  m_stopping = false;
}

void ReadAheadSource::stop() {
  endThread();
  m_current = nullptr;
  // m_ended makes later fetches end at once instead of waiting on slots the joined thread will
  // never fill.
  m_ended = true;
  m_inner.stop();
}

}  // namespace brivane::rip
