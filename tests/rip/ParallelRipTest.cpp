// SPDX-License-Identifier: GPL-2.0-or-later
// Rips decoded in pieces on several threads: the files are the one-thread
// rip's byte for byte, whatever the number of threads, a cancel leaves what a
// one-thread cancel leaves, and a piece that cannot be read fails the rip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/TimeSearch.h"
#include "engine/Engine.h"
#include "platform/Files.h"
#include "rip/ExtractorPieces.h"
#include "rip/ExtractorRipSource.h"
#include "rip/ParallelSource.h"
#include "rip/ReadAheadSource.h"
#include "rip/RipJob.h"
#include "tests/rip/SyntheticSource.h"
#include "tests/support/ProgramStreamBuilder.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane::rip {
namespace {

constexpr int64_t kSecond = 27000000;

struct Movie {
  const char* path;  // under the source folder, joined to a copy of itself
  int audioTrack;    // stream-list index, -1: the module's choice
  // The decoder's output depends on nothing before its warm-up (MPEG
  // audio), where liba52 dithers with a generator that runs on from the
  // first frame it decoded.
  bool freshEachFrame;
};

void PrintTo(const Movie& m, std::ostream* os) { *os << m.path << " track " << m.audioTrack; }

// The movie twice, one copy after the other: the second one's clock restarts.
std::string joinedCopy(const Movie& m) {
  test::Bytes both;
  EXPECT_TRUE(platform::readWholeFile(test::sourceDir() + "/" + m.path, both));
  const auto one = both;
  both.insert(both.end(), one.begin(), one.end());
  const std::string name = m.path;
  const std::string path =
      test::freshTempDir("parallel") + "/joined-" + name.substr(name.rfind('/') + 1);
  test::writeBytes(path, both);
  return path;
}

// What a rip left: how it ended, its files' bytes, how many pieces it read.
struct Ripped {
  RipOutcome outcome = RipOutcome::Idle;
  std::vector<std::string> files;
  std::vector<std::vector<unsigned char>> bytes;
  size_t pieces = 0;
};

struct Range {
  int64_t fromBytes, toBytes;     // -1 for toBytes: the movie's length
  int64_t fromTicks, toTicks;     // -1: by the bytes
  std::vector<int64_t> cutTicks;  // chapter starts from the range's start
  const char* what;
};

class OpenMovie {
 public:
  explicit OpenMovie(const Movie& m) : m_path(joinedCopy(m)) {
    EXPECT_TRUE(m_engine.inputModules.discoverIn(test::pluginDir()));
    OpenStreamsOptions options;
    options.audioTrack = m.audioTrack;
    m_ok = openMovieStreams(m_engine, m_path, options).ok &&
           m_extractor.probe(&m_engine.audioStream) &&
           m_extractor.selectStream(m_engine.audioStreamId, m_engine.audioSubStreamId);
    m_length = static_cast<int64_t>(movieLength(m_engine));
    m_options.streamId = m_engine.audioStreamId;
    m_options.subStreamId = m_engine.audioSubStreamId;
  }
  bool ok() const { return m_ok; }
  int64_t length() const { return m_length; }

  // Rips the range to WAV files on `threads` threads, in pieces of at most
  // half a second, so that even a short movie is cut; threads 0: read
  // whole, without pieces.
  // cancelAtFile >= 0: cancels as that file is opened.
  Ripped rip(unsigned threads, const Range& r, int cancelAtFile = -1) {
    ExtractorRipSource extracted(m_extractor, m_options, m_length);
    extracted.setRangeTimes(r.fromTicks, r.toTicks);
    ReadAheadSource readAhead(extracted);
    ExtractorPieces pieces(extracted, m_engine.audioStream.module, m_path);
    pieces.setPieceTicks(threads == 0 ? 0 : kSecond / 2);
    ParallelSource source(readAhead, pieces, std::max(threads, 1u));
    test::RecordingShutdown shutdown;
    CancelAt observer(cancelAtFile);
    RipJob job(source, shutdown, &observer);
    observer.job = &job;
    RipSettings s;
    s.basePath = test::freshTempDir("parallel") + "/out";
    s.cutTicks = r.cutTicks;
    int64_t from = r.fromBytes, to = r.toBytes < 0 ? m_length : r.toBytes;
    if (r.fromTicks >= 0) {
      // A time range is read from the positions of its times.
      TimeSearch search(m_extractor, m_length);
      from = search.positionOf(r.fromTicks);
      to = search.positionOf(r.toTicks);
    }
    Ripped ripped;
    if (!job.startWavJob(s, RipKind::Wav, from, to) || !test::tickToEnd(job)) return ripped;
    ripped.pieces = source.pieces().size();
    ripped.outcome = job.outcome();
    ripped.files = job.filesWritten();
    for (const auto& f : ripped.files) ripped.bytes.push_back(test::readFileBytes(f));
    return ripped;
  }

 private:
  struct CancelAt : RipObserver {
    explicit CancelAt(int file) : file(file) {}
    void outputChanged(const std::string&) override {
      if (opened++ == file) job->cancel();
    }
    int file;
    int opened = 0;
    RipJob* job = nullptr;
  };

  std::string m_path;
  Engine m_engine;
  AudioExtractor m_extractor;
  AudioOptions m_options;
  int64_t m_length = 0;
  bool m_ok = false;
};

class ParallelRip : public ::testing::TestWithParam<Movie> {};

// Where two WAV files' samples first differ, in stereo frames, and by how
// much at most; -1 when they do not.
std::pair<int64_t, int> firstDifference(const std::vector<unsigned char>& a,
                                        const std::vector<unsigned char>& b) {
  std::pair<int64_t, int> d{-1, 0};
  for (size_t i = 44; i + 1 < std::min(a.size(), b.size()); i += 2) {
    const int x = int16_t(a[i] | a[i + 1] << 8), y = int16_t(b[i] | b[i + 1] << 8);
    if (x == y) continue;
    if (d.first < 0) d.first = static_cast<int64_t>(i - 44) / 4;
    d.second = std::max(d.second, std::abs(x - y));
  }
  return d;
}

// Whether two rips wrote the same files, byte for byte.
void expectSameFiles(const Ripped& a, const Ripped& b) {
  ASSERT_EQ(a.bytes.size(), b.bytes.size());
  for (size_t f = 0; f < a.bytes.size(); ++f) {
    ASSERT_EQ(a.bytes[f].size(), b.bytes[f].size()) << "file " << f;
    const auto [frame, most] = firstDifference(a.bytes[f], b.bytes[f]);
    EXPECT_TRUE(a.bytes[f] == b.bytes[f])
        << "file " << f << " differs from frame " << frame << " on, by up to " << most;
  }
}

TEST_P(ParallelRip, WritesTheOneThreadRipsBytesWhateverTheThreads) {
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  OpenMovie movie(GetParam());
  ASSERT_TRUE(movie.ok());
  const int64_t n = movie.length();
  const Range ranges[] = {
      {0, -1, -1, -1, {}, "the whole movie, across the clock restart"},
      {n / 10, n * 9 / 10, -1, -1, {}, "a byte range, both ends inside"},
      {0, -1, kSecond * 6 / 5, kSecond * 47 / 10, {}, "a time range over the restart"},
      {0, -1, -1, -1, {kSecond, kSecond * 5 / 2, kSecond * 4}, "chapter files"},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.what);
    const Ripped one = movie.rip(1, r);
    ASSERT_EQ(one.outcome, RipOutcome::Finished) << sink.joined();
    EXPECT_GE(one.pieces, 4u) << "the range was not cut";
    if (GetParam().freshEachFrame) {
      // The pieces also join into the uncut rip.
      const Ripped whole = movie.rip(0, r);
      EXPECT_EQ(whole.pieces, 0u);
      expectSameFiles(one, whole);
    }
    for (unsigned threads : {2u, 3u, 7u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      const Ripped many = movie.rip(threads, r);
      EXPECT_EQ(many.outcome, RipOutcome::Finished) << sink.joined();
      EXPECT_EQ(many.pieces, one.pieces);
      expectSameFiles(many, one);
    }
  }
}

TEST_P(ParallelRip, CancelLeavesWhatAOneThreadCancelLeaves) {
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  OpenMovie movie(GetParam());
  ASSERT_TRUE(movie.ok());
  const Range chapters{0, -1, -1, -1, {kSecond, kSecond * 3}, "chapters"};
  const Ripped one = movie.rip(1, chapters, 2);
  const Ripped many = movie.rip(3, chapters, 2);
  ASSERT_EQ(one.outcome, RipOutcome::Cancelled);
  EXPECT_EQ(many.outcome, RipOutcome::Cancelled);
  // The two complete chapters stay, the third, partial one is removed.
  ASSERT_EQ(one.bytes.size(), 2u);
  expectSameFiles(many, one);
}

// A synthetic movie cut into pieces by its bytes; the piece that starts at
// failFromBytes cannot be read.
class SyntheticPieces : public PieceSources {
 public:
  static constexpr int64_t kBytesPerFrame = 10;
  explicit SyntheticPieces(uint64_t frames, int count) : m_frames(frames), m_count(count) {}

  std::vector<RipPiece> plan(int64_t fromBytes, int64_t toBytes, uint32_t) override {
    std::vector<RipPiece> pieces(static_cast<size_t>(m_count));
    const int64_t from = fromBytes / kBytesPerFrame, to = toBytes / kBytesPerFrame;
    for (int k = 0; k < m_count; ++k) {
      pieces[k].fromBytes = (from + (to - from) * k / m_count) * kBytesPerFrame;
      pieces[k].toBytes = (from + (to - from) * (k + 1) / m_count) * kBytesPerFrame;
      pieces[k].frames = (pieces[k].toBytes - pieces[k].fromBytes) / kBytesPerFrame;
    }
    return pieces;
  }
  std::unique_ptr<PieceSource> open(unsigned, std::string*) override {
    return std::make_unique<Piece>(m_frames, failFromBytes);
  }
  int64_t failFromBytes = -1;

 private:
  struct Piece : PieceSource {
    Piece(uint64_t frames, int64_t failFrom)
        : source(frames, 48000, 0, kBytesPerFrame), fail(failFrom) {}
    bool prepare(const RipPiece& p, uint32_t rateHz, std::string* why) override {
      *why = "byte " + std::to_string(p.fromBytes) + " could not be read";
      return p.fromBytes != fail && source.prepare(p.fromBytes, p.toBytes, rateHz);
    }
    uint32_t fetch(uint32_t frames, const int16_t** block) override {
      return source.fetch(frames, block);
    }
    void stop() override {}
    test::SyntheticSource source;
    int64_t fail;
  };
  uint64_t m_frames;
  int m_count;
};

TEST(ParallelSyntheticRip, JoinsPiecesInsideBlocksAndFailsOnAPieceItCannotRead) {
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  constexpr uint64_t kFrames = 160001;  // pieces end inside the job's blocks
  test::RecordingShutdown shutdown;
  const std::string dir = test::freshTempDir("parallel");
  auto ripTo = [&](const std::string& base, RipSource& source) {
    RipJob job(source, shutdown);
    RipSettings s;
    s.basePath = dir + "/" + base;
    EXPECT_TRUE(job.startWavJob(s, RipKind::Wav, 0, source.lengthBytes()));
    EXPECT_TRUE(test::tickToEnd(job));
    return std::make_pair(job.outcome(), test::readFileBytes(s.basePath + "0.wav"));
  };
  test::SyntheticSource single(kFrames, 48000, 0, SyntheticPieces::kBytesPerFrame);
  const auto one = ripTo("one", single);
  ASSERT_EQ(one.first, RipOutcome::Finished);

  SyntheticPieces pieces(kFrames, 7);
  ParallelSource parallel(single, pieces, 3);
  const auto many = ripTo("many", parallel);
  EXPECT_EQ(many.first, RipOutcome::Finished);
  EXPECT_TRUE(many.second == one.second);

  // The sound stops short: the rip fails and says why, it does not finish.
  pieces.failFromBytes = parallel.pieces()[4].fromBytes;
  sink.clear();
  const auto failed = ripTo("failed", parallel);
  EXPECT_EQ(failed.first, RipOutcome::Failed);
  EXPECT_NE(sink.joined().find("could not be read"), std::string::npos) << sink.joined();
  // What was written is kept: a valid WAV file of all the pieces before.
  const size_t before = static_cast<size_t>(pieces.failFromBytes / 10 * 4);
  ASSERT_EQ(failed.second.size(), 44 + before);
  EXPECT_EQ(test::le32(failed.second, 40), before);
  EXPECT_TRUE(std::equal(failed.second.begin() + 44, failed.second.end(), one.second.begin() + 44));
}

INSTANTIATE_TEST_SUITE_P(
    JoinedFixtures, ParallelRip,
    ::testing::Values(Movie{"tests/fixtures/mpeg2-ps.mpg", -1, true},      // MPEG audio
                      Movie{"tests/fixtures/dvd-two-ac3.vob", -1, false},  // AC-3 stereo
                      Movie{"tests/fixtures/dvd-two-ac3.vob", 2, false}),  // AC-3 5.1
    [](const auto& info) {
      std::string n = info.param.path;
      n = n.substr(n.rfind('/') + 1) + "_" + std::to_string(info.param.audioTrack + 1);
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
}  // namespace brivane::rip
