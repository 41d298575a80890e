// SPDX-License-Identifier: GPL-2.0-or-later
// The range a rip covers, as the user sets it: the marks of the range slider,
// a time typed for From or To, or none while no movie is open. The window and
// the command line set the engine's fromBytes and toBytes only through these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/TimeArg.h"

namespace brivane {

inline constexpr const char* kFromNotBeforeToText =
    "The From time must be before the To time: the range is empty.";
inline constexpr const char* kSecondsNeedSoundText =
    "Times in seconds are read on the sound track, and this movie has none; "
    "type per-mille of the movie instead (250pm).";

enum class RangeEnd { From, To };

// The byte position of a mark: length x permille x 0.001, truncated.
int64_t markBytes(int64_t lengthBytes, int permille);

// The range between two marks of the slider, per-mille of the movie's bytes.
void markRange(Engine& engine, int64_t lengthBytes, int fromPermille, int toPermille);
// A range the command line has resolved.
void setRange(Engine& engine, const ByteRange& range);
// No movie, nothing to rip: both ends at 0.
void clearRange(Engine& engine);

// What a time typed for one end of the range needs of the movie.
struct TypedTimeMovie {
  int64_t lengthBytes = 0;
  // The time line that seconds are read on. Made only when seconds are
  // typed, because reading it needs the sound thread idle; null when the
  // movie has no sound.
  std::function<MovieTimeLine()> readTimeLine;
};

struct TypedRangeTime {
  bool ok = false;
  std::string refusal;  // why the time was not taken, for a person
  int permille = 0;     // where that end's mark goes
  std::string text;     // the time as the field shows it back
};

// Places a time typed for one end ("1:30.5", "90", "250pm") on the movie and
// moves that end of the engine's range there when the range stays non-empty;
// the other end stays. The range keeps the exact byte position; the mark gets
// its per-mille. Refused, the range is as it was.
TypedRangeTime typeRangeTime(Engine& engine, RangeEnd end, const std::string& text,
                             const TypedTimeMovie& movie);

}  // namespace brivane
