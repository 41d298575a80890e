// SPDX-License-Identifier: GPL-2.0-or-later
// Ranged rips of real movies, joined files too: ranges laid end to end are the
// rip of their union, each lasts the movie time between its From and To, and
// a range asked for in time starts and ends on the samples of its times.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/TimeSearch.h"
#include "engine/Engine.h"
#include "platform/Files.h"
#include "rip/ExtractorRipSource.h"
#include "tests/support/ProgramStreamBuilder.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

struct RangeMovie {
  const char* path;  // under the source folder
  int audioTrack;    // stream-list index, -1: the module's choice
  int frameSamples;
  bool joined = false;  // two copies of it, one after the other
};

void PrintTo(const RangeMovie& m, std::ostream* os) {
  *os << m.path << (m.joined ? " twice" : "") << " track " << m.audioTrack;
}

std::string pathOf(const RangeMovie& m) {
  const std::string path = test::sourceDir() + "/" + m.path;
  if (!m.joined) return path;
  test::Bytes both;
  EXPECT_TRUE(platform::readWholeFile(path, both));
  const auto one = both;
  both.insert(both.end(), one.begin(), one.end());
  std::string name = m.path;
  const std::string joined =
      test::freshTempDir("ranges") + "/joined-" + name.substr(name.rfind('/') + 1);
  test::writeBytes(joined, both);
  return joined;
}

// An open movie, ripped as the rip job rips: through the extractor's rip
// source, at the source rate, in blocks of the WAV rip's size.
class OpenMovie {
 public:
  explicit OpenMovie(const RangeMovie& m) {
    EXPECT_TRUE(m_engine.inputModules.discoverIn(test::pluginDir()));
    OpenStreamsOptions options;
    options.audioTrack = m.audioTrack;
    m_ok = openMovieStreams(m_engine, pathOf(m), options).ok &&
           m_extractor.probe(&m_engine.audioStream) &&
           m_extractor.selectStream(m_engine.audioStreamId, m_engine.audioSubStreamId);
    m_length = static_cast<int64_t>(movieLength(m_engine));
    m_options.streamId = static_cast<uint8_t>(m_engine.audioStreamId);
    m_options.subStreamId = static_cast<uint8_t>(m_engine.audioSubStreamId);
  }
  ~OpenMovie() { closeMovieStreams(m_engine); }

  bool ok() const { return m_ok; }
  int rate() const { return m_extractor.sourceRate(); }
  int64_t bytesAt(int permille) const {
    return static_cast<int64_t>(static_cast<double>(m_length) * permille * 0.001);
  }
  // The stereo frames of the rip of [from, to) per mille.
  std::vector<int16_t> rip(int fromPermille, int toPermille) {
    return ripBytes(bytesAt(fromPermille), bytesAt(toPermille));
  }
  // The rip of the times [from, to) of the whole-movie rip, as a user asks
  // for them in seconds: the byte positions of those times and the times.
  std::vector<int16_t> ripTimes(int64_t fromTicks, int64_t toTicks) {
    TimeSearch search(m_extractor, m_length);
    return ripBytes(search.positionOf(fromTicks), search.positionOf(toTicks), fromTicks, toTicks);
  }
  int64_t durationTicks() { return TimeSearch(m_extractor, m_length).durationTicks(); }
  std::vector<int16_t> ripBytes(int64_t from, int64_t to, int64_t fromTicks = -1,
                                int64_t toTicks = -1) {
    rip::ExtractorRipSource source(m_extractor, m_options, m_length);
    source.setRangeTimes(fromTicks, toTicks);
    std::vector<int16_t> pcm;
    EXPECT_TRUE(source.prepare(from, to, rate()));
    const int16_t* block = nullptr;
    while (uint32_t frames = source.fetch(6144, &block))
      pcm.insert(pcm.end(), block, block + 2 * frames);
    source.stop();
    return pcm;
  }
  int64_t positionOf(int64_t ticks) { return TimeSearch(m_extractor, m_length).positionOf(ticks); }
  // Sample frame of the whole-movie rip at the movie time of a position.
  int64_t frameAt(int permille) {
    TimeSearch search(m_extractor, m_length);
    const int64_t ticks =
        permille >= 1000 ? search.durationTicks() : search.timeAt(bytesAt(permille));
    return AudioTimeline::ticksToFrames(ticks, rate());
  }

 private:
  Engine m_engine;
  AudioExtractor m_extractor;
  AudioOptions m_options;
  int64_t m_length = 0;
  bool m_ok = false;
};

int64_t framesOf(const std::vector<int16_t>& pcm) { return static_cast<int64_t>(pcm.size() / 2); }

// Whether a[from, to) equals b[from + shift, to + shift), in frames; the
// first differing frame in *at.
bool sameFrames(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int64_t from,
                int64_t to, int64_t shift, int64_t* at) {
  for (int64_t i = std::max<int64_t>(from, 0); i < to; ++i) {
    if (a[2 * i] != b[2 * (i + shift)] || a[2 * i + 1] != b[2 * (i + shift) + 1]) {
      *at = i;
      return false;
    }
  }
  return true;
}

class Ranges : public ::testing::TestWithParam<RangeMovie> {};

TEST_P(Ranges, JoinUpAndLastTheirMovieTime) {
  const RangeMovie& m = GetParam();
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  OpenMovie movie(m);
  ASSERT_TRUE(movie.ok());
  const std::vector<int16_t> whole = movie.rip(0, 1000);
  ASSERT_GT(framesOf(whole), movie.rate());
  const int64_t frame = m.frameSamples;

  struct Cut {
    int a, b, c;  // per mille: [a, b) and [b, c) against [a, c)
    const char* what;
  } cuts[] = {
      {0, 333, 667, "thirds, from the start"},
      {333, 667, 1000, "thirds, to the end"},
      {0, 500, 1000, "halves"},
      {100, 101, 102, "1-per-mille ranges"},
      {250, 251, 750, "a 1-per-mille range, then a long one"},
      {10, 600, 990, "both ending before the end"},
      {0, 1, 1000, "the first per mille"},
      {998, 999, 1000, "the last per mille"},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(testing::Message() << cut.what << ": " << cut.a << "-" << cut.b << "-" << cut.c);
    const auto ab = movie.rip(cut.a, cut.b);
    const auto bc = movie.rip(cut.b, cut.c);
    const auto ac = movie.rip(cut.a, cut.c);
    const int64_t ta = movie.frameAt(cut.a), tb = movie.frameAt(cut.b), tc = movie.frameAt(cut.c);
    // Each lasts the movie time between its ends.
    EXPECT_NEAR(framesOf(ab), tb - ta, frame);
    EXPECT_NEAR(framesOf(bc), tc - tb, frame);
    EXPECT_NEAR(framesOf(ac), tc - ta, frame);
    EXPECT_NEAR(framesOf(ab) + framesOf(bc), framesOf(ac), frame);
    // [a, b) is where [a, c) begins, and [a, c) is where the whole rip is at
    // the time of a; [b, c) follows on after the decoder's start-up.
    int64_t at = -1;
    const int64_t nab = std::min(framesOf(ab), framesOf(ac));
    EXPECT_TRUE(sameFrames(ab, ac, 0, nab, 0, &at)) << "[a, b) differs from [a, c) at " << at;
    const int64_t skipA = cut.a == 0 ? 0 : frame;
    const int64_t nac = std::min(framesOf(ac), framesOf(whole) - ta);
    EXPECT_TRUE(sameFrames(ac, whole, skipA, nac, ta, &at))
        << "[a, c) differs from the whole rip at " << at << " of " << nac;
    const int64_t nbc = std::min(framesOf(bc), framesOf(ac) - framesOf(ab));
    EXPECT_TRUE(sameFrames(bc, ac, frame, nbc, framesOf(ab), &at))
        << "[b, c) differs from [a, c) at " << at << " of " << nbc;
  }

  // A range asked for in time starts at the whole rip's sample of its From
  // time and lasts exactly its length, however far the packs' clock moves
  // on from one pack to the next.
  const int64_t duration = movie.durationTicks();
  struct TimeCut {
    int64_t from, to;  // shares of the duration, per mille
    const char* what;
  } timeCuts[] = {
      {0, 500, "the first half"},
      {333, 667, "the middle third"},
      {500, 1000, "the second half, to the end"},
      {123, 124, "a thousandth"},
      {990, 1000, "the last hundredth"},
  };
  for (const TimeCut& cut : timeCuts) {
    const int64_t t0 = duration * cut.from / 1000, t1 = duration * cut.to / 1000;
    SCOPED_TRACE(testing::Message() << cut.what << ": " << t0 << "-" << t1 << " ticks");
    const auto pcm = movie.ripTimes(t0, t1);
    const int64_t first = AudioTimeline::ticksToFrames(t0, movie.rate());
    const int64_t last = std::min(AudioTimeline::ticksToFrames(t1, movie.rate()), framesOf(whole));
    EXPECT_EQ(framesOf(pcm), last - first);
    int64_t at = -1;
    const int64_t skip = t0 == 0 ? 0 : frame;  // the decoder warms up on the lead-in
    EXPECT_TRUE(sameFrames(pcm, whole, skip, std::min(framesOf(pcm), last - first), first, &at))
        << "differs from the whole rip at " << at;
  }
  EXPECT_TRUE(sink.messages().empty());
}

// A range from a position in bytes to a time (rip --from 100pm --to 2) came
// out empty: the end, known as a time from the start, was taken to lie
// before the start, which is known only once the reading gets there.
TEST_P(Ranges, FromAPositionToATimeHoldsTheSoundBetween) {
  const RangeMovie& m = GetParam();
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  OpenMovie movie(m);
  ASSERT_TRUE(movie.ok());
  const std::vector<int16_t> whole = movie.rip(0, 1000);
  const int64_t toTicks = movie.durationTicks() * 3 / 4;
  const auto pcm = movie.ripBytes(movie.bytesAt(100), movie.positionOf(toTicks), -1, toTicks);
  const int64_t first = movie.frameAt(100);
  EXPECT_EQ(framesOf(pcm), AudioTimeline::ticksToFrames(toTicks, movie.rate()) - first);
  int64_t at = -1;
  EXPECT_TRUE(sameFrames(pcm, whole, m.frameSamples, framesOf(pcm), first, &at))
      << "differs from the whole rip at " << at;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Ranges,
    ::testing::Values(RangeMovie{"tests/fixtures/mpeg1-vcd.mpg", -1, 1152},  // MPEG-1 PS
                      RangeMovie{"tests/fixtures/vcd.dat", -1, 1152},        // Video CD
                      RangeMovie{"tests/fixtures/dvd-two-ac3.vob", -1, 1536},
                      RangeMovie{"tests/fixtures/dvd-two-ac3.vob", 2, 1536},  // the 5.1 track
                      RangeMovie{"tests/fixtures/mpeg2-ps.mpg", -1, 1152},  // MPEG-2 PS, MPEG audio
                      RangeMovie{"samples/demo.mpg", -1, 1152},
                      // Joined files: the second one's clock restarts.
                      RangeMovie{"tests/fixtures/mpeg2-ps.mpg", -1, 1152, true},
                      RangeMovie{"tests/fixtures/dvd-two-ac3.vob", -1, 1536, true}),
    [](const auto& info) {
      std::string n = info.param.path;
      n = n.substr(n.rfind('/') + 1) + (info.param.joined ? "_twice" : "") + "_" +
          std::to_string(info.param.audioTrack + 1);
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
}  // namespace brivane
