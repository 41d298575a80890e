// SPDX-License-Identifier: GPL-2.0-or-later
// Formatting movie times.
#include "app/player/MovieTime.h"

namespace brivane::app {

QString formatMovieTime(int64_t ms) {
  if (ms < 0) ms = 0;
  const int64_t seconds = ms / 1000;
  // The leftover milliseconds are dropped: 59999 ms gives 59 seconds, shown as "0:00:59".
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg((seconds / 60) % 60, 2, 10, QChar('0'))
      .arg(seconds % 60, 2, 10, QChar('0'));
}

int64_t movieTimeAt(int64_t durationMs, int32_t permille) {
  if (durationMs <= 0) return 0;
  // 90000 ms at 500 permille gives 90000 * 0.5 = 45000 ms.
  return static_cast<int64_t>(static_cast<double>(durationMs) * (permille * 0.001));
}

}  // namespace brivane::app
