// SPDX-License-Identifier: GPL-2.0-or-later
// Setting the range a rip covers.
#include "engine/RipRange.h"

#include <optional>

namespace brivane {

// Sets the engine's fromBytes and toBytes from slider marks, a resolved range, nothing, or a typed
// time. Marks become bytes by truncation. A typed time is parsed and placed on the movie, by
// per-mille or through the sound's time line. It is kept only when From stays before To, and the
// other end is left untouched.
int64_t markBytes(int64_t lengthBytes, int permille) {
  return static_cast<int64_t>(static_cast<double>(lengthBytes) * permille * 0.001);
}

void markRange(Engine& engine, int64_t lengthBytes, int fromPermille, int toPermille) {
  engine.fromBytes = markBytes(lengthBytes, fromPermille);
  engine.toBytes = markBytes(lengthBytes, toPermille);
}

void setRange(Engine& engine, const ByteRange& range) {
  engine.fromBytes = range.fromBytes;
  engine.toBytes = range.toBytes;
}

void clearRange(Engine& engine) {
  engine.fromBytes = 0;
  engine.toBytes = 0;
}

namespace {

TypedRangeTime refuse(std::string why) {
  TypedRangeTime r;
  r.refusal = std::move(why);
  return r;
}

// The byte of a typed time, or the reason it has none. Seconds are not
// clamped to the sound's end: a time past it is not found.
std::optional<int64_t> bytesOfTypedTime(const TimeArg& time, const TypedTimeMovie& movie,
                                        std::string* refusal) {
  if (time.unit == TimeArg::Unit::Permille) return markBytes(movie.lengthBytes, time.permille);
  if (!movie.readTimeLine) {
    *refusal = kSecondsNeedSoundText;
    return std::nullopt;
  }
  const std::optional<int64_t> found = movie.readTimeLine().byteOfTime(time.seconds);
  if (!found) *refusal = "The time " + timeArgText(time) + " cannot be found in the movie.";
  return found;
}

}  // namespace

TypedRangeTime typeRangeTime(Engine& engine, RangeEnd end, const std::string& text,
                             const TypedTimeMovie& movie) {
  std::string why;
  const std::optional<TimeArg> time = parseTimeArg(text, &why);
  if (!time) return refuse(why + ".");
  const std::optional<int64_t> bytes = bytesOfTypedTime(*time, movie, &why);
  if (!bytes) return refuse(why);
  const bool isFrom = end == RangeEnd::From;
  // The end not being typed keeps the engine's current value, so typing a From at byte 2000 while
  // To is at 1000 is refused before anything changes.
  const int64_t from = isFrom ? *bytes : engine.fromBytes;
  const int64_t to = isFrom ? engine.toBytes : *bytes;
  if (from >= to) return refuse(kFromNotBeforeToText);
  engine.fromBytes = from;
  engine.toBytes = to;
  TypedRangeTime r;
  r.ok = true;
  // The mark's per-mille is recomputed from the exact byte, truncating: byte 1234 of 10000 gives
  // 123. A zero length gives 0 rather than dividing.
  r.permille = movie.lengthBytes > 0 ? static_cast<int>(*bytes * 1000 / movie.lengthBytes) : 0;
  r.text = timeArgText(*time);
  return r;
}

}  // namespace brivane
