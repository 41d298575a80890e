// SPDX-License-Identifier: GPL-2.0-or-later
// TIME arguments and the byte ranges they name.
#include <gtest/gtest.h>

#include "engine/TimeArg.h"

namespace brivane::cli {
namespace {

TimeArg seconds(double s) { return TimeArg{TimeArg::Unit::Seconds, s, 0}; }
TimeArg permille(int pm) { return TimeArg{TimeArg::Unit::Permille, 0, pm}; }

TEST(TimeArg, ParsesEveryForm) {
  struct Case {
    const char* text;
    std::optional<TimeArg> expected;
  } cases[] = {
      {"90", seconds(90)},           // plain seconds
      {"90.5", seconds(90.5)},       // with a fraction
      {"0", seconds(0)},             // the start
      {"1:30", seconds(90)},         // m:s
      {"0:01:30.5", seconds(90.5)},  // h:m:s.fff
      {"2:00:00", seconds(7200)},    // hours
      {"75:00", seconds(4500)},      // the first field may pass 59
      {"0pm", permille(0)},          // per-mille of the movie
      {"1000pm", permille(1000)},    // its end
      {"250pm", permille(250)},      //
      {"", std::nullopt},            // nothing
      {"1:75", std::nullopt},        // seconds after a colon stay below 60
      {"1:60:00", std::nullopt},     // so do minutes
      {"1:2:3:4", std::nullopt},     // too many fields
      {"-5", std::nullopt},          // no sign
      {"1e3", std::nullopt},         // no exponent
      {"1.5:00", std::nullopt},      // minutes are whole
      {"90s", std::nullopt},         // no other suffix
      {"1001pm", std::nullopt},      // past the end
      {"2.5pm", std::nullopt},       // per-mille are whole
      {"pm", std::nullopt},          // a unit without a number
      {"1:", std::nullopt},          // an empty field
      {".5", std::nullopt},          // a fraction without its whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto t = parseTimeArg(c.text, &error);
    EXPECT_EQ(t, c.expected);
    EXPECT_EQ(error.empty(), c.expected.has_value()) << error;
  }
}

TEST(TimeArg, ShowsTimesBackAsTyped) {
  EXPECT_EQ(timeArgText(seconds(90.5)), "1:30.500");
  EXPECT_EQ(timeArgText(seconds(3725)), "1:02:05");
  EXPECT_EQ(timeArgText(permille(250)), "250pm");
}

// A movie of 10000 bytes whose sound lasts 100 s, one second per 100 bytes.
MovieTimeLine linearMovie() {
  MovieTimeLine m;
  m.lengthBytes = 10000;
  m.durationSeconds = 100.0;
  m.byteOfTime = [](double s) -> std::optional<int64_t> { return static_cast<int64_t>(s * 100); };
  return m;
}

TEST(TimeArg, RangesOnTheMovie) {
  struct Case {
    const char* what;
    std::optional<TimeArg> from, to, duration;
    bool ok;
    int64_t fromBytes, toBytes;
  } cases[] = {
      {"nothing: the whole movie", {}, {}, {}, true, 0, 10000},
      {"per-mille as the slider has it", permille(250), permille(750), {}, true, 2500, 7500},
      {"seconds through the time line", seconds(10), seconds(20), {}, true, 1000, 2000},
      {"forms mixed", permille(100), seconds(20), {}, true, 1000, 2000},
      {"a duration in seconds", seconds(10), {}, seconds(5), true, 1000, 1500},
      {"a duration in per-mille", permille(100), {}, permille(50), true, 1000, 1500},
      {"a duration from the start", {}, {}, seconds(5), true, 0, 500},
      {"--to past the end is the end", seconds(10), seconds(500), {}, true, 1000, 10000},
      {"a duration past the end is the end", permille(900), {}, permille(500), true, 9000, 10000},
      {"an empty range", seconds(20), seconds(20), {}, false, 0, 0},
      {"from past the end", seconds(200), {}, {}, false, 0, 0},
      {"a duration on another scale than from", permille(100), {}, seconds(5), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteRange r;
    std::string error;
    ASSERT_EQ(resolveRange(c.from, c.to, c.duration, linearMovie(), &r, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(r.fromBytes, c.fromBytes);
    EXPECT_EQ(r.toBytes, c.toBytes);
  }
}

TEST(TimeArg, SecondsWithoutATimeLineAreRefusedWithAReason) {
  MovieTimeLine m;
  m.lengthBytes = 10000;
  ByteRange r;
  std::string error;
  EXPECT_TRUE(resolveRange(permille(100), permille(200), std::nullopt, m, &r, &error));
  EXPECT_FALSE(resolveRange(seconds(10), std::nullopt, std::nullopt, m, &r, &error));
  EXPECT_NE(error.find("per-mille"), std::string::npos) << error;
}

}  // namespace
}  // namespace brivane::cli
