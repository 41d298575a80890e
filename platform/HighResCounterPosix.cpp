// SPDX-License-Identifier: GPL-2.0-or-later
// The high-resolution counter on CLOCK_MONOTONIC, in nanoseconds.
#include <time.h>

#include "platform/HighResCounter.h"

namespace brivane::platform {

int64_t counterTicks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t counterFrequency() { return 1000000000LL; }

int64_t monotonicMs() { return counterTicks() / 1000000LL; }

}  // namespace brivane::platform
