// SPDX-License-Identifier: GPL-2.0-or-later
// The outline built in the background from a real movie: read while it
// fills, coarse points made from fine bins, a stop that leaves the source
// ready for the next build, and the cache of outlines.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/WaveformCache.h"
#include "engine/Engine.h"
#include "rip/ExtractorRipSource.h"
#include "rip/WaveformBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/tools/LongMovie.h"

namespace brivane {
namespace {

// A movie open with its sound selected, and the rip's source over it.
class OpenMovie {
 public:
  explicit OpenMovie(const std::string& path) {
    EXPECT_TRUE(m_engine.inputModules.discoverIn(test::pluginDir()));
    EXPECT_TRUE(openMovieStreams(m_engine, path, OpenStreamsOptions{}).ok);
    EXPECT_TRUE(m_extractor.probe(&m_engine.audioStream));
    EXPECT_TRUE(m_extractor.selectStream(m_engine.audioStreamId, m_engine.audioSubStreamId));
    AudioOptions options;
    options.streamId = static_cast<uint8_t>(m_engine.audioStreamId);
    options.subStreamId = static_cast<uint8_t>(m_engine.audioSubStreamId);
    m_source = std::make_unique<rip::ExtractorRipSource>(
        m_extractor, options, static_cast<int64_t>(movieLength(m_engine)));
  }
  ~OpenMovie() {
    m_source.reset();
    closeMovieStreams(m_engine);
  }
  rip::RipSource& source() { return *m_source; }
  uint32_t rate() const { return static_cast<uint32_t>(m_extractor.sourceRate()); }
  int64_t length() const { return m_source->lengthBytes(); }

 private:
  Engine m_engine;
  AudioExtractor m_extractor;
  std::unique_ptr<rip::ExtractorRipSource> m_source;
};

std::shared_ptr<WaveformSummary> buildWhole(OpenMovie& movie, uint32_t binFrames) {
  auto summary = std::make_shared<WaveformSummary>(movie.rate(), binFrames);
  WaveformBuilder builder(movie.source());
  EXPECT_TRUE(builder.start(summary, 0, movie.length()));
  EXPECT_TRUE(builder.wait(60000));
  EXPECT_TRUE(summary->complete());
  return summary;
}

TEST(WaveformBuilder, ReadWhileFillingAndCoarsePointsFromFineBins) {
  OpenMovie movie(test::sourceDir() + "/samples/demo.mpg");
  auto summary = std::make_shared<WaveformSummary>(movie.rate());
  WaveformBuilder builder(movie.source());
  ASSERT_TRUE(builder.start(summary, 0, movie.length()));
  // A reader meanwhile, as the window draws what is ready.
  uint64_t lastFrames = 0;
  size_t lastPoints = 0;
  bool shrank = false;
  while (!builder.wait(0)) {
    const uint64_t frames = summary->framesReady();
    const size_t points = summary->points(0, 1024, SIZE_MAX).size();
    shrank |= frames < lastFrames || points < lastPoints;
    lastFrames = frames, lastPoints = points;
  }
  EXPECT_FALSE(shrank);
  ASSERT_TRUE(summary->complete());
  EXPECT_EQ(builder.progress(), 1.0);
  const uint64_t frames = summary->framesReady();
  // 334 MP2 frames after 0.53 s of the movie's clock without sound.
  EXPECT_NEAR(static_cast<double>(frames) / movie.rate(), 0.530 + 334 * 1152 / 48000.0, 0.01);

  // Whole bins make the same points as bins of the points' own size; a run
  // that starts inside a bin is not made from them.
  struct Run {
    uint64_t first, perPoint;
  };
  for (const Run& run :
       {Run{0, 256}, Run{0, 1024}, Run{2560, 2560}, Run{0, (frames / 256 + 1) * 256}}) {
    SCOPED_TRACE(std::to_string(run.first) + " + " + std::to_string(run.perPoint));
    auto fine = buildWhole(movie, static_cast<uint32_t>(run.perPoint));
    std::vector<WavePoint> direct = fine->points(0, run.perPoint, SIZE_MAX);
    direct.erase(direct.begin(), direct.begin() + static_cast<long>(run.first / run.perPoint));
    EXPECT_EQ(summary->points(run.first, run.perPoint, SIZE_MAX), direct);
  }
  EXPECT_TRUE(summary->points(100, 1024, SIZE_MAX).empty());
  EXPECT_TRUE(summary->points(0, 1000, SIZE_MAX).empty());
  EXPECT_EQ(summary->points(0, 256, 7).size(), 7u);
}

// Opening another movie stops the build: what was read stays, incomplete,
// and the source can start the next build at once.
TEST(WaveformBuilder, StopKeepsWhatWasReadAndFreesTheSource) {
  OpenMovie movie(test::longMovie());
  auto first = std::make_shared<WaveformSummary>(movie.rate());
  WaveformBuilder builder(movie.source());
  ASSERT_TRUE(builder.start(first, 0, movie.length()));
  while (first->framesReady() == 0) std::this_thread::yield();
  builder.stop();
  const uint64_t kept = first->framesReady();
  EXPECT_FALSE(first->complete());
  EXPECT_LT(kept, uint64_t{120} * movie.rate());
  EXPECT_TRUE(builder.wait(0));  // nothing runs after a stop
  EXPECT_EQ(first->framesReady(), kept);

  // The same source, a range of it this time.
  auto second = std::make_shared<WaveformSummary>(movie.rate());
  ASSERT_TRUE(builder.start(second, movie.length() / 2, movie.length()));
  // Watched through the summary alone, as the window watches it: the
  // builder that has ended takes the next build without being waited for.
  while (!second->complete()) std::this_thread::yield();
  EXPECT_NEAR(static_cast<double>(second->framesReady()) / movie.rate(), 60.0, 2.0);
  auto again = std::make_shared<WaveformSummary>(movie.rate());
  ASSERT_TRUE(builder.start(again, movie.length() / 2, movie.length()));
  ASSERT_TRUE(builder.wait(60000));
  EXPECT_EQ(again->points(0, 256, SIZE_MAX), second->points(0, 256, SIZE_MAX));

  // A builder going out of scope mid-build stops it.
  auto third = std::make_shared<WaveformSummary>(movie.rate());
  {
    WaveformBuilder other(movie.source());
    ASSERT_TRUE(other.start(third, 0, movie.length()));
  }
  EXPECT_FALSE(third->complete());
}

TEST(WaveformCache, KeepsTheTracksUsedLast) {
  WaveformCache cache;
  auto summaryOf = [](int n) { return std::make_shared<WaveformSummary>(48000, 256 * n); };
  for (int n = 1; n <= 4; ++n) cache.keep("/m/a.vob", 0xBD, 0x80 + n, summaryOf(n));
  // Another track of the same movie, and the same track of another movie,
  // are other outlines.
  EXPECT_EQ(cache.find("/m/a.vob", 0xBD, 0x85), nullptr);
  EXPECT_EQ(cache.find("/m/b.vob", 0xBD, 0x81), nullptr);
  EXPECT_EQ(cache.find("/m/a.vob", 0xBD, 0x81)->binFrames(), 256u);  // now used last
  cache.keep("/m/b.vob", 0xC0, 0, summaryOf(9));  // the fifth pushes out the oldest
  EXPECT_EQ(cache.find("/m/a.vob", 0xBD, 0x82), nullptr);
  EXPECT_NE(cache.find("/m/a.vob", 0xBD, 0x81), nullptr);
  cache.keep("/m/a.vob", 0xBD, 0x81, summaryOf(5));  // built again: replaces
  EXPECT_EQ(cache.find("/m/a.vob", 0xBD, 0x81)->binFrames(), 5u * 256);
  EXPECT_NE(cache.find("/m/a.vob", 0xBD, 0x83), nullptr);
}

}  // namespace
}  // namespace brivane
