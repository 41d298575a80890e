// SPDX-License-Identifier: GPL-2.0-or-later
// The high-resolution counter: a monotonic tick count and its frequency.
#pragma once

#include <cstdint>

namespace brivane::platform {

// Never wraps. Never goes backwards.
int64_t counterTicks();
// Ticks per second of counterTicks(); never 0 on Linux.
int64_t counterFrequency();
// Milliseconds since an arbitrary fixed point; monotonic.
int64_t monotonicMs();

}  // namespace brivane::platform
