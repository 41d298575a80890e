// SPDX-License-Identifier: GPL-2.0-or-later
// Elapsed and remaining time of a rip.
#include "rip/RipClock.h"

#include <cstdio>

namespace brivane::rip {

std::string formatClock(uint32_t ms) {
  char text[32];
  // For example, 3725000 ms makes 1 hour, 62 % 60 = 2 minutes and 3725 % 60 = 5 seconds:
  // "1:02:05".
  std::snprintf(text, sizeof text, "%u:%02u:%02u", ms / 3600000u, (ms / 60000u) % 60u,
                (ms / 1000u) % 60u);
  return text;
}

void RipClock::start(uint32_t nowMs) {
  m_startMs = nowMs;
  m_elapsedMs = 0;
  m_tickCounter = 0;
}

bool RipClock::tick(uint32_t nowMs, double progressPercent) {
  m_elapsedMs = nowMs - m_startMs;  // wraps like the millisecond tick count
  // The counter first reaches 11 at the twelfth tick after start(), and again at every eleventh
  // tick after a refresh.
  bool refresh = m_tickCounter > 10;
  if (refresh) {
    m_tickCounter = 0;
    m_elapsedText = formatClock(m_elapsedMs);
    if (progressPercent > 0) {
      // At 25 % after 60000 ms: 75 / 25 × 60000 = 180000 ms, "0:03:00". Results past the 32-bit
      // range are held at its top.
      double remaining = (100.0 - progressPercent) / progressPercent * m_elapsedMs;
      m_remainingMs = remaining >= 4294967295.0
                          ? 0xFFFFFFFFu
                          : static_cast<uint32_t>(remaining < 0 ? 0 : remaining);
      m_remainingText = formatClock(m_remainingMs);
    }
  }
  ++m_tickCounter;
  return refresh;
}

}  // namespace brivane::rip
