// SPDX-License-Identifier: GPL-2.0-or-later
// The rip range as the user sets it: times typed for From and To, and marks.
#include <gtest/gtest.h>

#include "engine/RipRange.h"

namespace brivane {
namespace {

// A movie of 10000 bytes whose sound lasts 100 s, one second per 100 bytes;
// times past the sound are not found.
MovieTimeLine linearTimeLine() {
  MovieTimeLine m;
  m.lengthBytes = 10000;
  m.byteOfTime = [](double s) -> std::optional<int64_t> {
    if (s > 100) return std::nullopt;
    return static_cast<int64_t>(s * 100);
  };
  return m;
}

TEST(RipRange, TypedTimesMoveOneEnd) {
  struct Case {
    const char* what;
    RangeEnd end;
    const char* text;
    int64_t fromBefore, toBefore;
    bool hasSound;
    // Taken: the range after and what the mark and field show.
    bool ok;
    int64_t fromBytes, toBytes;
    int permille;
    const char* shown;  // the text shown back, or the refusal
  } cases[] = {
      {"h:mm:ss.mmm", RangeEnd::From, "0:00:12.345", 0, 10000, true,  //
       true, 1234, 10000, 123, "0:12.345"},
      {"seconds", RangeEnd::To, "90", 0, 10000, true,  //
       true, 0, 9000, 900, "1:30"},
      {"per-mille needs no time line", RangeEnd::From, "250pm", 0, 10000, false,  //
       true, 2500, 10000, 250, "250pm"},
      {"past the sound's end", RangeEnd::From, "2:00", 0, 10000, true,  //
       false, 0, 10000, 0, "The time 2:00 cannot be found in the movie."},
      {"To before From", RangeEnd::To, "40", 5000, 10000, true,  //
       false, 5000, 10000, 0, kFromNotBeforeToText},
      {"From at To", RangeEnd::From, "30", 0, 3000, true,  //
       false, 0, 3000, 0, kFromNotBeforeToText},
      {"not a time", RangeEnd::From, "1:75", 0, 10000, true,  //
       false, 0, 10000, 0, "'1:75' is not a TIME: minutes and seconds after a colon are below 60."},
      {"seconds without sound", RangeEnd::From, "10", 0, 10000, false,  //
       false, 0, 10000, 0, kSecondsNeedSoundText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    engine.fromBytes = c.fromBefore;
    engine.toBytes = c.toBefore;
    int reads = 0;
    TypedTimeMovie movie;
    movie.lengthBytes = 10000;
    if (c.hasSound)
      movie.readTimeLine = [&reads] {
        ++reads;
        return linearTimeLine();
      };
    const TypedRangeTime r = typeRangeTime(engine, c.end, c.text, movie);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.ok ? r.text : r.refusal, c.shown);
    EXPECT_EQ(engine.fromBytes, c.fromBytes);
    EXPECT_EQ(engine.toBytes, c.toBytes);
    if (r.ok) {
      EXPECT_EQ(r.permille, c.permille);
    }
    // Reading the time line stops playback: only seconds may read it.
    const bool seconds = std::string(c.text).find("pm") == std::string::npos;
    EXPECT_LE(reads, seconds ? 1 : 0);
  }
}

TEST(RipRange, MarksAreTruncatedBytePositions) {
  Engine engine;
  markRange(engine, 10001, 333, 1000);
  EXPECT_EQ(engine.fromBytes, 3330);
  EXPECT_EQ(engine.toBytes, 10001);
  clearRange(engine);
  EXPECT_EQ(engine.fromBytes, 0);
  EXPECT_EQ(engine.toBytes, 0);
}

}  // namespace
}  // namespace brivane
