// SPDX-License-Identifier: GPL-2.0-or-later
// Elapsed and remaining time of a rip, as the progress display shows them.
#pragma once

#include <cstdint>
#include <string>

namespace brivane::rip {

// Hours unpadded, minutes and seconds always two digits: "1:05:09".
std::string formatClock(uint32_t ms);

// Follows a job from its start, one tick every 100 ms. The times are
// refreshed on every eleventh tick, about once a second.
class RipClock {
 public:
  void start(uint32_t nowMs);
  // One timer tick with the job's progress in percent. Returns true when the
  // shown times were refreshed. While progress is 0 the remaining time keeps
  // its text.
  bool tick(uint32_t nowMs, double progressPercent);

  uint32_t elapsedMs() const { return m_elapsedMs; }
  uint32_t remainingMs() const { return m_remainingMs; }
  const std::string& elapsedText() const { return m_elapsedText; }
  const std::string& remainingText() const { return m_remainingText; }

 private:
  uint32_t m_startMs = 0;
  uint32_t m_elapsedMs = 0;
  uint32_t m_remainingMs = 0;
  int m_tickCounter = 0;
  std::string m_elapsedText = "0:00:00";
  std::string m_remainingText = "0:00:00";
};

}  // namespace brivane::rip
