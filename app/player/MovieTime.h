// SPDX-License-Identifier: GPL-2.0-or-later
// Movie times as the time track and the range fields show them.
#pragma once

#include <QString>
#include <cstdint>

namespace brivane::app {

// "h:mm:ss" with unpadded hours: 3909000 ms gives "1:05:09". Negative
// times show as 0:00:00.
QString formatMovieTime(int64_t ms);

// The movie time at permille (0 .. 1000) of a movie of durationMs,
// truncated; 0 when the duration is unknown.
int64_t movieTimeAt(int64_t durationMs, int32_t permille);

}  // namespace brivane::app
