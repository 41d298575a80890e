// SPDX-License-Identifier: GPL-2.0-or-later
// Times and byte positions on the time line of a whole-movie rip: the search
// against the length of real rips, and joined files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/TimeSearch.h"
#include "tests/audio/PcmCompare.h"
#include "tests/support/FileStream.h"
#include "tests/support/ProgramStreamBuilder.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

constexpr int64_t kSecond = TimeSearch::kTicksPerSecond;

struct Movie {
  const char* file;
  int streamId, subStreamId;
  int frameSamples;
  bool joined;  // two copies of the file, one after the other
};

void PrintTo(const Movie& m, std::ostream* os) {
  *os << m.file << (m.joined ? " twice" : "") << " stream " << std::hex << m.streamId << "/"
      << m.subStreamId;
}

std::string pathOf(const Movie& m) {
  const std::string path = test::fixtureDir() + m.file;
  if (!m.joined) return path;
  auto one = test::readBytes(path);
  auto both = one;
  both.insert(both.end(), one.begin(), one.end());
  const std::string joined = test::freshTempDir("timesearch") + "/joined-" + m.file;
  test::writeBytes(joined, both);
  return joined;
}

// Sample frames of the whole-movie rip at the source rate.
int64_t wholeRipFrames(AudioExtractor& ex) {
  AudioOptions o;
  o.streamId = static_cast<uint8_t>(ex.streamId());
  o.subStreamId = static_cast<uint8_t>(ex.subStreamId());
  EXPECT_TRUE(ex.reader().setPosition(0));
  EXPECT_TRUE(ex.preparePcm(ex.sourceRate(), AUDIO_DECODE, o));
  int64_t frames = 0;
  const uint8_t* block = nullptr;
  while (ex.fetch(6144, &block)) frames += ex.lastBlockFrames();
  ex.stop();
  return frames;
}

class Search : public ::testing::TestWithParam<Movie> {};

// The duration is the length of the whole-movie rip; every time maps to the
// first position at which the time line has reached it, within one pack.
TEST_P(Search, FindsTimesOnTheWholeMovieTimeLine) {
  const Movie& m = GetParam();
  const std::string path = pathOf(m);
  StreamPair pair = test::openFileStream(path);
  AudioExtractor ex;
  ASSERT_TRUE(ex.probe(&pair));
  ASSERT_TRUE(ex.selectStream(m.streamId, m.subStreamId));
  const int rate = ex.sourceRate();
  const int64_t length = ex.reader().length();
  const int64_t ripFrames = wholeRipFrames(ex);

  TimeSearch search(ex, length);
  EXPECT_EQ(search.joins().size(), m.joined ? 1u : 0u);
  if (m.joined) {
    // Past the first copy's last pack, up to the second copy's first.
    EXPECT_GT(search.joins()[0], length / 2 - 2324);
    EXPECT_LE(search.joins()[0], length / 2);
  }
  const int64_t duration = search.durationTicks();
  EXPECT_NEAR(AudioTimeline::ticksToFrames(duration, rate), ripFrames, m.frameSamples);
  EXPECT_EQ(search.timeAt(0), 0);
  EXPECT_EQ(search.positionOf(0), 0);
  EXPECT_EQ(search.positionOf(duration), length);

  int64_t previous = 0;
  for (int64_t t = kSecond / 7; t < duration; t += kSecond / 7) {
    SCOPED_TRACE(t);
    const int64_t b = search.positionOf(t);
    ASSERT_GE(b, previous);
    // The first position whose pack is at the time or later: the pack
    // before it is earlier. (ffmpeg's muxers move their clock on by up to
    // 0.2 s from one pack to the next.)
    EXPECT_GE(search.timeAt(b), t);
    EXPECT_LT(search.timeAt(b - 1), t) << "the first such position";
    previous = b;
  }
  test::closeFileStream(pair);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Search,
                         ::testing::Values(Movie{"mpeg1-vcd.mpg", 0xC0, 0, 1152, false},
                                           Movie{"mpeg2-ps.mpg", 0xC0, 0, 1152, false},
                                           Movie{"dvd-two-ac3.vob", 0xBD, 0x81, 1536, false},
                                           Movie{"mpeg2-ps.mpg", 0xC0, 0, 1152, true},
                                           Movie{"mpeg1-vcd.mpg", 0xC0, 0, 1152, true}),
                         [](const auto& info) {
                           std::string n =
                               std::string(info.param.file) + (info.param.joined ? "_twice" : "");
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n + "_" + std::to_string(info.param.subStreamId);
                         });

}  // namespace
}  // namespace brivane
