// SPDX-License-Identifier: GPL-2.0-or-later
// Times the user types (the command line's --from, --to and --duration, the
// rip options page's From and To) and the byte range they give on a movie.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brivane {

// A point or span of a movie: seconds on the time line of a whole-movie rip,
// or whole per-mille of the movie's bytes (the unit of the range slider).
struct TimeArg {
  enum class Unit { Seconds, Permille };
  Unit unit = Unit::Seconds;
  double seconds = 0;  // Seconds: >= 0
  int permille = 0;    // Permille: 0..1000
  bool operator==(const TimeArg&) const = default;
};

// Parses "90", "90.5", "1:30", "0:01:30.5" (h:m:s with minutes and seconds
// below 60 after the first field) or "250pm". Empty optional and *error set
// when text is none of these.
std::optional<TimeArg> parseTimeArg(const std::string& text, std::string* error);

// A TIME option of the command line: empty text leaves *out unset. False,
// with *error saying which option, when the text is no TIME.
bool parseTimeOption(const std::string& text, const char* option, std::optional<TimeArg>* out,
                     std::string* error);

// The movie as a range needs it: its length in bytes and, for times in
// seconds, the byte position of a time and the duration of the sound.
struct MovieTimeLine {
  int64_t lengthBytes = 0;
  // Byte position at which the sound of `seconds` starts; nullopt when the
  // time cannot be looked up. Unset: times in seconds are refused.
  std::function<std::optional<int64_t>(double seconds)> byteOfTime;
  std::optional<double> durationSeconds;
};

struct ByteRange {
  int64_t fromBytes = 0;
  int64_t toBytes = 0;
  // The times asked for in seconds, 27 MHz ticks on the whole-movie time
  // line, so that the sound can be cut on their samples rather than at the
  // pack the byte position falls in. -1: none (per-mille, the start or the
  // end of the movie).
  int64_t fromTicks = -1;
  int64_t toTicks = -1;
};

// From, to and duration (duration excludes to; the caller has checked that)
// as bytes of the movie. A missing from is the start, a missing to the end; a
// to or a from + duration past the end is the end. False with *error set when
// the range is empty or a time cannot be placed.
bool resolveRange(const std::optional<TimeArg>& from, const std::optional<TimeArg>& to,
                  const std::optional<TimeArg>& duration, const MovieTimeLine& movie,
                  ByteRange* range, std::string* error);

// How a TIME argument is shown back to the user: "1:30.5" or "250pm".
std::string timeArgText(const TimeArg& t);

// True when both ends are given in one unit and From is not before To: the
// range is empty whatever the movie, so the line can be refused at once.
bool emptyWhateverTheMovie(const std::optional<TimeArg>& from, const std::optional<TimeArg>& to);

// Help text for TIME, for the commands' help.
extern const char* const kTimeHelp;

}  // namespace brivane
