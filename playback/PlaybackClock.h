// SPDX-License-Identifier: GPL-2.0-or-later
// The playback clock: movie time in 0.1 ms units, running on the steady clock
// and set by the audio thread from the sound actually heard.
#pragma once

#include <atomic>
#include <cstdint>

namespace brivane::playback {

inline constexpr int64_t kClockTicksPerSecond = 10000;  // 0.1 ms units

// One writer (the audio thread, or the user-interface thread at play) and
// any number of readers; every operation is safe from any thread.
class PlaybackClock {
 public:
  // Starts at 0.
  PlaybackClock();

  // From now on the clock reads clockTenthMs and runs on in real time.
  void set(int64_t clockTenthMs);
  // Movie time now. Never goes backwards between two set() calls.
  int64_t now() const;

  // The steady clock in 0.1 ms units since an arbitrary fixed point.
  static int64_t counterTenthMs();

 private:
  std::atomic<int64_t> m_baseTenthMs;  // counter time at which the clock read 0
};

}  // namespace brivane::playback
