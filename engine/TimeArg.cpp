// SPDX-License-Identifier: GPL-2.0-or-later
// TIME arguments and the byte range of a movie they name.
#include "engine/TimeArg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace brivane {

// Parses TIME text into seconds or per-mille, shows it back, and turns from, to and duration into
// a byte range. Per-mille becomes bytes from the length alone. Seconds need the movie's time line,
// which gives the byte and, for times it places, 27 MHz ticks. resolveRange clamps the end to the
// movie's length and refuses empty ranges.
const char* const kTimeHelp =
    "TIME is seconds (90, 90.5), [h:]m:s[.fff] (1:30, 0:01:30.5) or whole per-mille\n"
    "of the movie with the suffix pm (0pm to 1000pm); seconds are on the time line\n"
    "of a rip of the whole movie.";

namespace {

bool allDigits(const std::string& s) {
  // An empty field is refused, so "1::30", ":30", ".5" and "90." all fail.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "12" or "12.345": a number without sign or exponent.
std::optional<double> plainNumber(const std::string& s) {
  size_t dot = s.find('.');
  std::string whole = s.substr(0, dot);
  if (!allDigits(whole)) return std::nullopt;
  if (dot != std::string::npos && !allDigits(s.substr(dot + 1))) return std::nullopt;
  if (whole.size() > 9) return std::nullopt;  // past any movie; keeps the sum exact
  return std::stod(s);
}

}  // namespace

std::optional<TimeArg> parseTimeArg(const std::string& text, std::string* error) {
  auto bad = [&](const std::string& why) -> std::optional<TimeArg> {
    if (error) *error = "'" + text + "' is not a TIME: " + why;
    return std::nullopt;
  };
  // The size must be above 2, so a bare "pm" is not taken as per-mille; it falls through to the
  // clock form and fails there.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, "pm") == 0) {
    std::string digits = text.substr(0, text.size() - 2);
    // At most four digits keeps stoi in range before the 1000 check; "0250pm" is accepted as 250.
    if (!allDigits(digits) || digits.size() > 4) return bad("per-mille are whole, 0pm to 1000pm");
    int pm = std::stoi(digits);
    if (pm > 1000) return bad("per-mille go up to 1000pm");
    TimeArg t;
    t.unit = TimeArg::Unit::Permille;
    t.permille = pm;
    return t;
  }
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t colon = text.find(':', start);
    // colon - start with npos still takes the rest of the text, so "1:30" splits into "1" and
    // "30".
    fields.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() > 3) return bad("at most h:m:s");
  double seconds = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const bool last = i + 1 == fields.size();
    if (!last && !allDigits(fields[i])) return bad("hours and minutes are whole numbers");
    std::optional<double> v = plainNumber(fields[i]);
    if (!v) return bad("use seconds (90.5), m:s (1:30) or h:m:s (0:01:30.5)");
    // Past the first field, minutes and seconds stay below 60.
    if (i > 0 && *v >= 60) return bad("minutes and seconds after a colon are below 60");
    // Example: "0:01:30.5" gives 0, then 0×60+1 = 1, then 1×60+30.5 = 90.5 seconds.
    seconds = seconds * 60 + *v;
  }
  TimeArg t;
  t.seconds = seconds;
  return t;
}

bool parseTimeOption(const std::string& text, const char* option, std::optional<TimeArg>* out,
                     std::string* error) {
  if (text.empty()) return true;
  *out = parseTimeArg(text, error);
  if (!*out) *error = std::string(option) + ": " + *error;
  return out->has_value();
}

std::string timeArgText(const TimeArg& t) {
  if (t.unit == TimeArg::Unit::Permille) return std::to_string(t.permille) + "pm";
  long whole = static_cast<long>(t.seconds);
  double rest = t.seconds - static_cast<double>(whole);
  char buf[48];
  // Example: 3725.25 s gives whole 3725, shown as "1:02:05", and rest .25, shown as ".250", so the
  // text is "1:02:05.250". Under an hour, the hours are left out.
  if (whole >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
  std::string text = buf;
  // Only fractions above half a millisecond are shown, to three places.
  if (rest > 0.0005) {
    std::snprintf(buf, sizeof buf, "%.3f", rest);
    text += buf + 1;  // ".500" without its 0
  }
  return text;
}

namespace {

// The 27 MHz clock of the movie's time line.
constexpr double kTicksPerSecond = 27000000.0;

int64_t permilleBytes(int64_t length, int permille) {
  return static_cast<int64_t>(static_cast<double>(length) * permille * 0.001);
}

// Byte of a point; seconds past the end of the sound are the end of the movie.
bool bytesOf(const TimeArg& t, const MovieTimeLine& movie, const char* option, int64_t* bytes,
             int64_t* ticks, std::string* error) {
  *ticks = -1;
  if (t.unit == TimeArg::Unit::Permille) {
    *bytes = permilleBytes(movie.lengthBytes, t.permille);
    return true;
  }
  // Zero seconds is the movie's start even without a byteOfTime, so a range from 0 needs no time
  // line.
  if (t.seconds == 0) {
    *bytes = 0;
    return true;
  }
  if (!movie.byteOfTime) {
    *error =
        std::string(option) + " " + timeArgText(t) +
        ": times in seconds cannot be placed in this movie; give per-mille instead (e.g. 250pm)";
    return false;
  }
  // A time at or past the sound's duration is the movie's end, and ticks stay at -1.
  if (movie.durationSeconds && t.seconds >= *movie.durationSeconds) {
    *bytes = movie.lengthBytes;
    return true;
  }
  std::optional<int64_t> b = movie.byteOfTime(t.seconds);
  if (!b) {
    *error = std::string(option) + " " + timeArgText(t) + " could not be found in the movie";
    return false;
  }
  *bytes = *b;
  *ticks = std::llround(t.seconds * kTicksPerSecond);
  return true;
}

}  // namespace

bool resolveRange(const std::optional<TimeArg>& from, const std::optional<TimeArg>& to,
                  const std::optional<TimeArg>& duration, const MovieTimeLine& movie,
                  ByteRange* range, std::string* error) {
  // A missing from is TimeArg{}, which is zero seconds, and bytesOf places it at byte 0.
  const TimeArg start = from.value_or(TimeArg{});
  if (!bytesOf(start, movie, "--from", &range->fromBytes, &range->fromTicks, error)) return false;
  if (duration) {
    // The end is the start moved on the same scale; the scales of bytes and
    // seconds do not convert into each other without the time line.
    const bool startInPermille = from && from->unit == TimeArg::Unit::Permille;
    TimeArg end = *duration;
    if (duration->unit == TimeArg::Unit::Permille) {
      if (from && !startInPermille && from->seconds != 0) {
        *error = "--duration in per-mille needs --from in per-mille too";
        return false;
      }
      // Example: --from 900pm --duration 200pm ends at 1000pm, not 1100pm. A --from of 0 seconds
      // passes the check above, since it is the start in either unit.
      end.permille = std::min(1000, (startInPermille ? from->permille : 0) + duration->permille);
    } else {
      if (startInPermille && from->permille != 0) {
        *error = "--duration in seconds needs --from in seconds too";
        return false;
      }
      // A per-mille from that reaches here is 0pm, also the start, so the end lies duration
      // seconds from 0.
      end.seconds = (startInPermille ? 0 : start.seconds) + duration->seconds;
    }
    if (!bytesOf(end, movie, "--duration", &range->toBytes, &range->toTicks, error)) return false;
  } else if (to) {
    if (!bytesOf(*to, movie, "--to", &range->toBytes, &range->toTicks, error)) return false;
  } else {
    range->toBytes = movie.lengthBytes;
  }
  // An end at or past the movie's length becomes exactly its length, and its ticks are cleared to
  // -1, which means the end of the movie.
  if (range->toBytes >= movie.lengthBytes) {
    range->toBytes = movie.lengthBytes;
    range->toTicks = -1;
  }
  // With a zero length, a from at byte 0 is not refused here; the empty-range check below catches
  // it, since to is also 0.
  if (range->fromBytes >= movie.lengthBytes && movie.lengthBytes > 0) {
    *error = "--from " + timeArgText(start) + " is at or past the end of the movie";
    return false;
  }
  if (range->fromBytes >= range->toBytes) {
    *error = "the range is empty: --from " + timeArgText(start) + " is not before its end" +
             (to         ? " (--to " + timeArgText(*to) + ")"
              : duration ? " (--duration)"
                         : "");
    return false;
  }
  return true;
}

bool emptyWhateverTheMovie(const std::optional<TimeArg>& from, const std::optional<TimeArg>& to) {
  // Mixed units or a missing end cannot be judged without the movie, so they are left to
  // resolveRange.
  if (!from || !to || from->unit != to->unit) return false;
  return from->unit == TimeArg::Unit::Permille ? from->permille >= to->permille
                                               : from->seconds >= to->seconds;
}

}  // namespace brivane
