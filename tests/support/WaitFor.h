// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting in tests on a condition instead of for a fixed time.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace brivane::test {

// Long enough that only a test that has already failed meets it, even on a
// machine busy with parallel builds; a passing test never waits for it.
inline constexpr std::chrono::milliseconds kWaitDeadline{60000};

// Checks condition until it holds or the deadline passes; returns whether it
// held. It is checked once more at the deadline, so a condition that came
// true while this thread was descheduled still counts. The pause between
// checks starts below a millisecond and grows to 20 ms: quick conditions are
// seen at once, slow ones cost little CPU.
template <class Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds deadline = kWaitDeadline) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + deadline;
  std::chrono::microseconds pause{200};
  while (!condition()) {
    if (Clock::now() >= end) return condition();
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace brivane::test
