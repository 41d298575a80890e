// SPDX-License-Identifier: GPL-2.0-or-later
// The playback clock on std::chrono::steady_clock.
#include "playback/PlaybackClock.h"

#include <chrono>

namespace brivane::playback {

PlaybackClock::PlaybackClock() : m_baseTenthMs(counterTenthMs()) {}

int64_t PlaybackClock::counterTenthMs() {
  using TenthMs = std::chrono::duration<int64_t, std::ratio<1, kClockTicksPerSecond>>;
  return std::chrono::duration_cast<TenthMs>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PlaybackClock::set(int64_t clockTenthMs) {
  // Stores the counter time at which the clock read 0. For example, if the counter reads 50000 and
  // clockTenthMs is 12000, the base becomes 38000, so now() returns 12000 and counts on from
  // there.
  m_baseTenthMs.store(counterTenthMs() - clockTenthMs, std::memory_order_release);
}

int64_t PlaybackClock::now() const {
  // Subtracting the base from the live counter makes the clock advance in real time.
  return counterTenthMs() - m_baseTenthMs.load(std::memory_order_acquire);
}

}  // namespace brivane::playback
