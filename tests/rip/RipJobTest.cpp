// SPDX-License-Identifier: GPL-2.0-or-later
// The rip job over a synthetic source: files, splits, cancel, failures, finish.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "rip/RipClock.h"
#include "rip/RipJob.h"
#include "rip/RipStart.h"
#include "tests/rip/SyntheticSource.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane::rip {
namespace {

using Kind = test::RecordingMessageSink::Kind;
using test::le32;
using test::readFileBytes;

// Bytes in one block of 6144 stereo frames at 16 bits, the block size the synthetic source and the
// WAV writer work in: 6144 × 2 channels × 2 bytes = 24576.
constexpr uint32_t kBlockBytes = 24576;

// Each job numbers its files from this base, AudioOut0, AudioOut1 and so on. The encoder folder is
// where the MP3 encoder library is looked for; pointing it anywhere else makes MP3 starts fail.
RipSettings settingsIn(const std::string& dir) {
  RipSettings s;
  s.basePath = dir + "/AudioOut";
  s.encoderDir = test::binDir();
  return s;
}

// Sample bytes of each numbered WAV file, checking every header on the way.
std::vector<uint32_t> wavSizes(const std::vector<std::string>& files) {
  // The data size at offset 40 must equal the file less its 44-byte header, and the RIFF size at
  // offset 4 the file less 8. A file under 44 bytes is counted as a failure and skipped, so the
  // list can be shorter than the names given. The cancel test relies on that to count valid files.
  std::vector<uint32_t> sizes;
  for (const auto& f : files) {
    auto b = readFileBytes(f);
    EXPECT_GE(b.size(), 44u) << f;
    if (b.size() < 44) continue;
    EXPECT_EQ(le32(b, 40), b.size() - 44) << f;
    EXPECT_EQ(le32(b, 4), b.size() - 8) << f;
    sizes.push_back(le32(b, 40));
  }
  return sizes;
}

// A whole movie of 3.3 s of sound ripped to one WAV file; the source's
// position reaches the end a second before its sound does.
class WholeMovieRip : public ::testing::Test {
 protected:
  // 160000 frames at 48000 Hz is about 3.33 s, or 640000 sample bytes in the file.
  static constexpr uint64_t kFrames = 160000;

  // Every test of the fixture shares this one finished rip. A failed ASSERT here stops the test
  // before its body runs, so the bodies can take a finished job for granted.
  void SetUp() override {
    ASSERT_TRUE(job.startWavJob(settingsIn(dir), RipKind::Wav, 0, source.lengthBytes()));
    ASSERT_TRUE(test::tickToEnd(job));
    ASSERT_EQ(job.outcome(), RipOutcome::Finished) << sink.joined();
  }
  // With splitting off, only file number 0 is written.
  std::string path() const { return dir + "/AudioOut0.wav"; }

  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped{sink};
  std::string dir = test::freshTempDir("rip");
  test::SyntheticSource source{kFrames, 48000, 48000};
  test::RecordingShutdown shutdown;
  test::RecordingObserver observer;
  // Members are built in the order they are declared, so the source, shutdown and observer that
  // the job refers to already exist when it is built. They are also destroyed after it.
  RipJob job{source, shutdown, &observer};
};

TEST_F(WholeMovieRip, KeepsEverySampleInOrderInOneFile) {
  ASSERT_EQ(job.filesWritten(), std::vector<std::string>{path()});
  auto b = readFileBytes(path());
  // A 44-byte header, then 4 bytes for each stereo 16-bit frame.
  ASSERT_EQ(b.size(), 44u + kFrames * 4);
  auto pcm = source.expected(kFrames);
  // The comparison is byte for byte over the whole data, so a dropped, repeated or reordered block
  // fails it.
  EXPECT_EQ(std::memcmp(b.data() + 44, pcm.data(), kFrames * 4), 0);
}

TEST_F(WholeMovieRip, PeerToolsReadItsRateAndLength) {
  EXPECT_EQ(test::probeAudio(path())["sample_rate"], "48000");
  // soxi -s prints the number of samples per channel, which must equal the frames ripped.
  EXPECT_EQ(test::runCommand("soxi -s " + test::quoted(path())), "160000\n");
}

TEST_F(WholeMovieRip, TellsTheUserAndTheObserverOnce) {
  // Exactly one information message, with the job's own trailing spaces and blank line. A second
  // message of any kind would break the match.
  EXPECT_EQ(sink.joined(), "information: Rips movie sound finished!  \n\n");
  EXPECT_EQ(observer.outputs, std::vector<std::string>{path()});
  EXPECT_EQ(observer.finishes, 1);
  EXPECT_EQ(shutdown.calls, 0);
}

TEST_F(WholeMovieRip, StopsTheSourceAndEndsAtFullProgress) {
  // The source must be stopped exactly once, and progress must land on exactly 100, not a rounded
  // value near it.
  EXPECT_EQ(source.stops, 1);
  EXPECT_EQ(job.progress(), 100.0);
}

// Index 0 to 3 picks 48000, 44100, 22050 or 11025 Hz, and index 7, past the list, still gives
// 11025. The source-rate flag overrides the index and yields the source's own 32000. Both the rate
// the source was prepared at and the header's rate field at offset 24 are checked.
TEST(RipJob, RateByIndexOrSource) {
  struct Case {
    int index;
    bool atSource;
    uint32_t rateHz;
  } cases[] = {{0, false, 48000}, {1, false, 44100}, {2, false, 22050},
               {3, false, 11025}, {7, false, 11025}, {1, true, 32000}};
  for (const Case& c : cases) {
    test::RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    std::string dir = test::freshTempDir("rate");
    test::SyntheticSource source(10000, 32000);
    test::RecordingShutdown shutdown;
    RipJob job(source, shutdown);
    RipSettings s = settingsIn(dir);
    s.sampleRateIndex = c.index;
    s.wavAtSourceRate = c.atSource;
    ASSERT_TRUE(job.startWavJob(s, RipKind::Wav, 0, source.lengthBytes()));
    ASSERT_TRUE(test::tickToEnd(job));
    EXPECT_EQ(source.preparedRateHz, c.rateHz);
    EXPECT_EQ(le32(readFileBytes(dir + "/AudioOut0.wav"), 24), c.rateHz);
  }
}

// The size check after each block: limit = text as a number x 1048576,
// split when the bytes counted before the block are strictly above it.
TEST(RipJob, SplitRules) {
  // Worked numbers for a 1 MB limit of 1048576: 42 blocks make 1032192, not above it, and 43 make
  // 1056768, above it, so the check after block 44 splits. "abc" gives a limit of 0, and the check
  // after block 2 sees 24576 > 0. 3 MB is 3145728 = 128 × 24576, so 129 counted blocks are needed
  // and a file holds 130. A ceiling of 5 × 24576 + 100 fits 5 blocks but not 6.
  struct Case {
    const char* what;
    const char* splitText;
    uint64_t wavLimitBytes;  // the 4 GiB ceiling, lowered
    uint32_t blocksPerFile;
  } cases[] = {
      {"1 MB: 43 blocks counted pass it, so 44 per file", "1", WavWriter::kMaxDataBytes, 44},
      {"not a number reads as 0: two blocks per file", "abc", WavWriter::kMaxDataBytes, 2},
      {"3 MB is exactly 128 blocks: equal does not split", "3", WavWriter::kMaxDataBytes, 130},
      {"the header's ceiling splits before it is passed", "", 5 * kBlockBytes + 100, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    std::string dir = test::freshTempDir("split");
    const uint32_t totalBlocks = 300;
    // 300 full blocks plus a 1000-frame block makes 301 blocks in all.
    test::SyntheticSource source(totalBlocks * 6144ull + 1000);  // a short last block
    test::RecordingShutdown shutdown;
    test::RecordingObserver observer;
    RipJob job(source, shutdown, &observer);
    RipSettings s = settingsIn(dir);
    // An empty size text turns splitting off. The ceiling case must still split, from the WAV
    // limit alone.
    s.splitOn = *c.splitText != 0;
    s.splitText = c.splitText;
    s.wavFileLimitBytes = c.wavLimitBytes;
    ASSERT_TRUE(job.startWavJob(s, RipKind::Wav, 0, source.lengthBytes()));
    ASSERT_TRUE(test::tickToEnd(job));
    ASSERT_EQ(job.outcome(), RipOutcome::Finished) << sink.joined();
    auto sizes = wavSizes(job.filesWritten());
    uint64_t total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_EQ(job.filesWritten()[i], dir + "/AudioOut" + std::to_string(i) + ".wav");
      // The last file holds whatever is left, so only the earlier files must be full.
      if (i + 1 < sizes.size()) {
        EXPECT_EQ(sizes[i], c.blocksPerFile * kBlockBytes) << "file " << i;
      }
      total += sizes[i];
    }
    // The files together hold every frame exactly once: none lost or doubled at a split.
    EXPECT_EQ(total, (totalBlocks * 6144ull + 1000) * 4);
    // This is the file count as a rounded-up division. For 44 blocks a file, (301 + 43) / 44 = 7
    // files, six full and one of 37 blocks.
    EXPECT_EQ(sizes.size(), (totalBlocks + 1 + c.blocksPerFile - 1) / c.blocksPerFile);
    // The observer hears of every file, in the order they were written.
    EXPECT_EQ(observer.outputs, job.filesWritten());
  }
}

// The size text as the check reads it, and limits past 2 GB kept whole.
TEST(RipJob, SplitSizeText) {
  struct Case {
    const char* text;
    int64_t megabytes;
  } cases[] = {{"5", 5}, {"", 0}, {"abc", 0}, {" 12x", 12}, {"1.5", 1}, {"-3", -3}, {"4096", 4096}};
  // The cases show the text read as a leading integer. Leading blanks are skipped, reading stops
  // at 'x' or '.', a minus sign is kept, and text with no digits is 0.
  for (const Case& c : cases) EXPECT_EQ(splitMegabytes(c.text), c.megabytes) << c.text;
  // 4096 MB is more than a signed 32-bit count of bytes can hold.
  EXPECT_GT(static_cast<double>(splitMegabytes("4096")) * 1048576.0, 4.0e9);
  // The number follows the base directly, with no separator, and the extension comes after it.
  EXPECT_EQ(numberedName("/m/AudioOut", 12, ".mp3"), "/m/AudioOut12.mp3");
}

// The source ends the sound at To; the job writes all of it, however far
// ahead the source's reading has got.
TEST(RipJob, RangeHoldsTheSoundFromFromToTo) {
  // The job is handed the range as ten times these frame numbers. The frames expected are To −
  // From, for example 160001 − 60000 = 100001, and From = To leaves a header alone.
  struct Case {
    const char* what;
    int64_t fromFrames, toFrames;
    uint64_t framesWritten;
  } cases[] = {
      {"To inside the movie", 0, 100000, 100000},
      {"From and To inside", 60000, 160001, 100001},
      {"To at the end", 400000, 480000, 80000},
      {"From = To is empty", 60000, 60000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    std::string dir = test::freshTempDir("range");
    test::SyntheticSource source(480000);
    test::RecordingShutdown shutdown;
    RipJob job(source, shutdown);
    ASSERT_TRUE(job.startWavJob(settingsIn(dir), RipKind::Wav, c.fromFrames * 10, c.toFrames * 10));
    ASSERT_TRUE(test::tickToEnd(job));
    EXPECT_EQ(job.outcome(), RipOutcome::Finished);
    auto b = readFileBytes(dir + "/AudioOut0.wav");
    ASSERT_EQ(b.size(), 44 + c.framesWritten * 4);
    // Starts at From: the tone from the range's own first frame, not from
    // wherever the job told the source to start. An empty range has no
    // samples to compare, and memcmp may not be handed the null data of an
    // empty vector.
    auto pcm = test::tone(static_cast<uint32_t>(c.framesWritten), 48000,
                          static_cast<uint64_t>(c.fromFrames));
    if (!pcm.empty()) {
      EXPECT_EQ(std::memcmp(b.data() + 44, pcm.data(), pcm.size() * 2), 0);
    }
  }
}

// The size text holds no number, so each file takes two blocks. Fetches 0 to 3 fill files 0 and 1,
// so a cancel at fetch 5 lands in file 2, and only that file is deleted. A cancel at fetch 0
// leaves nothing.
TEST(RipJob, CancelDeletesOnlyTheCurrentFile) {
  struct Case {
    const char* what;
    int cancelAtFetch;
    std::vector<std::string> kept;
  } cases[] = {
      {"at the first block", 0, {}},
      {"after two splits", 5, {"AudioOut0.wav", "AudioOut1.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    std::string dir = test::freshTempDir("cancel");
    test::SyntheticSource source(4800000);
    test::RecordingShutdown shutdown;
    test::RecordingObserver observer;
    RipJob job(source, shutdown, &observer);
    // The cancel is raised from inside the job's own fetch, so the job must look at the flag after
    // a fetch and not only between ticks.
    source.onFetch = [&](int n) {
      if (n == c.cancelAtFetch) job.cancel();
    };
    RipSettings s = settingsIn(dir);
    s.splitOn = true;
    s.splitText = "no number";  // two blocks a file
    s.shutdownAfter = true;     // never acted on for a cancelled job
    ASSERT_TRUE(job.startWavJob(s, RipKind::Wav, 0, source.lengthBytes()));
    ASSERT_TRUE(test::tickToEnd(job));
    EXPECT_EQ(job.outcome(), RipOutcome::Cancelled);
    EXPECT_EQ(observer.outcome, RipOutcome::Cancelled);
    std::vector<std::string> onDisk;
    // Sorted because directory_iterator gives no fixed order.
    for (auto& e : std::filesystem::directory_iterator(dir)) onDisk.push_back(e.path().filename());
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(onDisk, c.kept);
    // Every file the job reports as written has a valid header, and the deleted file is not among
    // them.
    EXPECT_EQ(wavSizes(job.filesWritten()).size(), c.kept.size());
    EXPECT_EQ(shutdown.calls, 0);
    auto messages = sink.messages();
    // The only message is the cancel notice: no finish text and no shutdown question.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Kind::Information);
    EXPECT_NE(messages[0].text.find("cancelled"), std::string::npos);
  }
}

// A full disk stops the job: the file on disk is valid and complete up to
// the last block that fitted, and the user hears of the failure instead of
// the finish text; the computer is not shut down.
TEST(RipJob, FullDiskStopsTheJobAndKeepsAValidFile) {
  // The job runs inside the file-size limit of 200000 bytes. The codes 90, 91 and 92 tell a failed
  // start, a wrong outcome and an unwanted power-off apart. The sink lives inside the lambda, so
  // its text is carried out through the report file.
  for (RipKind kind : {RipKind::Wav, RipKind::Mp3}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::string dir = test::freshTempDir("full");
    std::string report = dir + "/report.txt";
    int code = test::runWithFileSizeLimit(200000, [&] {
      test::RecordingMessageSink sink;
      test::ScopedMessageSink scoped(sink);
      // 60 s at 48000 Hz is 11520000 bytes of WAV data, far past the 200000-byte limit.
      test::SyntheticSource source(48000 * 60);
      test::RecordingShutdown shutdown;
      RipJob job(source, shutdown);
      RipSettings s = settingsIn(dir);
      s.shutdownAfter = true;
      bool started = kind == RipKind::Mp3 ? job.startMp3Job(s, 0, source.lengthBytes())
                                          : job.startWavJob(s, kind, 0, source.lengthBytes());
      if (!started || !test::tickToEnd(job)) return 90;
      FILE* f = std::fopen(report.c_str(), "w");
      if (f) {
        std::fputs(sink.joined().c_str(), f);
        std::fclose(f);
      }
      if (job.outcome() != RipOutcome::Failed) return 91;
      return shutdown.calls == 0 ? 0 : 92;
    });
    ASSERT_EQ(code, 0);
    std::string messages;
    auto r = readFileBytes(report);
    messages.assign(r.begin(), r.end());
    // rfind with position 0 is a starts-with test: the warning must open the text and name file 0.
    EXPECT_EQ(messages.rfind("warning: The rip stopped: writing " + dir + "/AudioOut0", 0), 0u)
        << messages;
    EXPECT_EQ(messages.find("finished"), std::string::npos);
    if (kind == RipKind::Wav) {
      auto sizes = wavSizes({dir + "/AudioOut0.wav"});
      ASSERT_EQ(sizes.size(), 1u);
      // The WAV file keeps only whole blocks, and at least one. A block that did not fit leaves no
      // partial data behind.
      EXPECT_EQ(sizes[0] % kBlockBytes, 0u);
      EXPECT_GT(sizes[0], 0u);
    } else {
      // More than one second of the MP3, 48000 frames, still decodes after the failure.
      EXPECT_GT(test::ffmpegFrames(dir + "/AudioOut0.mp3"), 48000);
    }
  }
}

// A WAV or MP3 job asked to shut down powers off instead of showing its finish text. A burn job
// never powers off even when asked, and shows its own text telling the user to change disks.
TEST(RipJob, FinishByKindAndShutDown) {
  struct Case {
    RipKind kind;
    bool shutdownAfter;
    const char* message;  // "" for none
    int powerOffs;
  } cases[] = {
      {RipKind::Wav, false, "information: Rips movie sound finished!  \n\n", 0},
      {RipKind::Wav, true, "", 1},
      {RipKind::Mp3, true, "", 1},
      {RipKind::Burn, true,
       "information: Rips sound file finished. \nYou need to remove the movie disk from CD drive \n"
       "and insert blank disk brfore burning CD.\n\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    test::RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    std::string dir = test::freshTempDir("finish");
    test::SyntheticSource source(20000);
    test::RecordingShutdown shutdown;
    test::RecordingObserver observer;
    RipJob job(source, shutdown, &observer);
    RipSettings s = settingsIn(dir);
    s.shutdownAfter = c.shutdownAfter;
    ASSERT_TRUE(c.kind == RipKind::Mp3 ? job.startMp3Job(s, 0, source.lengthBytes())
                                       : job.startWavJob(s, c.kind, 0, source.lengthBytes()));
    ASSERT_TRUE(test::tickToEnd(job));
    EXPECT_EQ(sink.joined(), c.message);
    EXPECT_EQ(shutdown.calls, c.powerOffs);
    EXPECT_EQ(observer.kind, c.kind);
    EXPECT_EQ(observer.outcome, RipOutcome::Finished);
  }
}

TEST(RipJob, Mp3SplitFilesHoldAllTheSound) {
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  std::string dir = test::freshTempDir("mp3split");
  // 4 × 4608 + 777 = 19209 frames make five encoder chunks, the last one short. With a limit of 0,
  // files take two chunks each, so the files hold 2, 2 and 1 chunks.
  const uint64_t frames = 4 * 4608 + 777;  // two chunks a file: three files
  test::SyntheticSource source(frames);
  test::RecordingShutdown shutdown;
  RipJob job(source, shutdown);
  RipSettings s = settingsIn(dir);
  s.splitOn = true;
  s.splitText = "0";
  s.useSourceRate = false;  // the MP3 rate setting: the encoder is told it
  s.mp3RateHz = 44100;
  ASSERT_TRUE(job.startMp3Job(s, 0, source.lengthBytes()));
  ASSERT_TRUE(test::tickToEnd(job));
  ASSERT_EQ(job.outcome(), RipOutcome::Finished) << sink.joined();
  // The source is prepared at the MP3 rate setting, not at the source's own rate.
  EXPECT_EQ(source.preparedRateHz, 44100u);
  ASSERT_EQ(job.filesWritten().size(), 3u);
  long decoded = 0;
  for (size_t i = 0; i < job.filesWritten().size(); ++i) {
    EXPECT_EQ(job.filesWritten()[i], dir + "/AudioOut" + std::to_string(i) + ".mp3");
    auto info = test::probeAudio(job.filesWritten()[i]);
    EXPECT_EQ(info["codec_name"], "mp3");
    EXPECT_EQ(info["sample_rate"], "44100");
    decoded += test::ffmpegFrames(job.filesWritten()[i]);
  }
  // The decoded frame counts of the three files add up to exactly the frames the source gave.
  EXPECT_EQ(static_cast<uint64_t>(decoded), frames);
}

// A format of its own plugs in through start(): the job numbers the files
// with its extension, readies it before each file after the first, and a
// file it cannot finish ends the job as a failure that names the file.
// The job owns its output, so what it was told goes to a list outside it.
class ListingOutput : public RipOutput {
 public:
  // Events go to a vector outside the output, because the job takes ownership of this object and
  // may destroy it before the test looks.
  explicit ListingOutput(std::vector<std::string>& events) : m_events(events) {}
  const char* extension() const override { return ".raw"; }
  bool begin(uint32_t rateHz) override {
    m_events.push_back("begin " + std::to_string(rateHz));
    return true;
  }
  bool open(const std::string& path, ExistingFile) override {
    m_events.push_back("open " + path);
    return true;
  }
  bool readyNextFile() override {
    m_events.push_back("ready");
    return true;
  }
  // The job fetches this many frames per write. For 7500 frames that is seven writes of 1000 and
  // one of 500.
  uint32_t blockFrames() const override { return 1000; }
  bool write(const int16_t*, uint32_t frames, uint64_t* bytesOut) override {
    m_events.push_back("write " + std::to_string(frames));
    *bytesOut = 600000;  // three blocks pass 1 MB
    return true;
  }
  bool finish() override {
    m_events.push_back("finish");
    // The first two finishes succeed and the third fails, so the last file becomes the one cut
    // short.
    return ++m_finishes < 3;
  }
  const char* finishedPart() const override { return "the trailer"; }
  void abandon() override { m_events.push_back("abandon"); }
  bool replacing() const override { return false; }
  const std::string& lastError() const override { return m_error; }

 private:
  std::vector<std::string>& m_events;
  int m_finishes = 0;
  std::string m_error = "no room";
};

TEST(RipJob, AnyOutputPlugsIntoTheJob) {
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  test::SyntheticSource source(7500);
  test::RecordingShutdown shutdown;
  RipJob job(source, shutdown);
  RipSettings s = settingsIn("/m");
  s.splitOn = true;
  s.splitText = "1";
  std::vector<std::string> events;
  // start() takes the output and the rate as given. That rate reaches both begin() and the
  // source's preparation.
  ASSERT_TRUE(job.start(RipKind::Wav, std::make_unique<ListingOutput>(events), s, 32000, 0,
                        source.lengthBytes()));
  ASSERT_TRUE(test::tickToEnd(job));
  EXPECT_EQ(source.preparedRateHz, 32000u);
  const std::vector<std::string> expected = {
      "begin 32000", "open /m/AudioOut0.raw", "write 1000", "write 1000", "write 1000", "finish",
      "ready",       "open /m/AudioOut1.raw", "write 1000", "write 1000", "write 1000", "finish",
      "ready",       "open /m/AudioOut2.raw", "write 1000", "write 500",  "finish"};
  // begin runs once, ready runs only before files 1 and 2, and the failed finish is not followed
  // by abandon.
  EXPECT_EQ(events, expected);
  EXPECT_EQ(job.outcome(), RipOutcome::Failed);
  EXPECT_EQ(job.fileCutShort(), "/m/AudioOut2.raw");
  // The warning is built from finishedPart(), the file name and lastError(), then lists every file
  // with the last one marked as cut short.
  EXPECT_EQ(sink.joined(),
            "warning: The rip stopped: the trailer of /m/AudioOut2.raw could not be written (no "
            "room).\nFiles written:\n/m/AudioOut0.raw\n/m/AudioOut1.raw\n/m/AudioOut2.raw (cut "
            "short)\n");
}

// A start refused for any of these reasons leaves the job idle: tick() returns false and the
// folder stays empty.
TEST(RipJob, StartFailuresLeaveNothingBehind) {
  struct Case {
    const char* what;
    RipKind kind;
    bool badFolder, failPrepare, noEncoder;
    const char* messageStart;
  } cases[] = {
      {"unwritable folder", RipKind::Wav, true, false, false,
       "warning: Couldn't create output file "},
      {"unwritable folder, MP3", RipKind::Mp3, true, false, false,
       "warning: Couldn't create output file "},
      {"source refuses", RipKind::Wav, false, true, false, ""},
      {"no encoder library", RipKind::Mp3, false, false, true,
       "warning: File libmp3enlib.so cann't be loaded!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    std::string dir = test::freshTempDir("startfail");
    test::SyntheticSource source(20000);
    source.failPrepare = c.failPrepare;
    test::RecordingShutdown shutdown;
    RipJob job(source, shutdown);
    RipSettings s = settingsIn(dir);
    if (c.badFolder) s.basePath = dir + "/missing/AudioOut";
    // The temporary folder holds no encoder library, so loading it fails.
    if (c.noEncoder) s.encoderDir = dir;
    bool started = c.kind == RipKind::Mp3 ? job.startMp3Job(s, 0, source.lengthBytes())
                                          : job.startWavJob(s, c.kind, 0, source.lengthBytes());
    EXPECT_FALSE(started);
    EXPECT_FALSE(job.running());
    EXPECT_FALSE(job.tick());
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_EQ(sink.joined().rfind(c.messageStart, 0), 0u) << sink.joined();
  }
}

// An empty base path is refused before any folder is looked at.
TEST(RipStart, ChecksTheOutputWithoutTouchingUserFiles) {
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  std::string dir = test::freshTempDir("check");
  RipSettings s;
  EXPECT_FALSE(checkRipStart(s, RipKind::Wav));
  EXPECT_EQ(sink.joined(), "warning: Please select a folder to storage the output file.\n");

  s.basePath = dir + "/nowhere/AudioOut";
  // The refusal names the first numbered output with the kind's extension, here .mp3.
  EXPECT_FALSE(checkRipStart(s, RipKind::Mp3));
  EXPECT_EQ(sink.messages().back().text,
            "Couldn't create output file " + dir +
                "/nowhere/AudioOut0.mp3, please select output folder afresh! (No such file or "
                "directory)");

  // A file named like the old probe (base + ".wav") is the user's: it stays.
  s.basePath = dir + "/AudioOut";
  { std::ofstream(dir + "/AudioOut.wav") << "keep me"; }
  s.shutdownAfter = true;  // the question is answered No by the sink
  // The check passes without creating or altering any file. The shutdown question is answered No
  // by the sink, which clears the setting.
  EXPECT_TRUE(checkRipStart(s, RipKind::Wav));
  EXPECT_FALSE(s.shutdownAfter);
  EXPECT_EQ(sink.messages().back().kind, Kind::Question);
  EXPECT_EQ(sink.messages().back().text,
            "Do you want to shut down computer after finishing this job.");
  std::vector<std::string> onDisk;
  for (auto& e : std::filesystem::directory_iterator(dir)) onDisk.push_back(e.path().filename());
  EXPECT_EQ(onDisk, std::vector<std::string>{"AudioOut.wav"});
  auto kept = readFileBytes(dir + "/AudioOut.wav");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");

  // An output of the job that exists already, whatever its number: the
  // caller words the refusal, or the user is asked (the sink answers No).
  { std::ofstream(dir + "/AudioOut12.wav") << "mine"; }
  { std::ofstream(dir + "/AudioOut3.mp3") << "mine"; }
  std::string existing;
  // When given a place for the name, the check refuses quietly and reports the first clash it
  // finds, the .wav one here. Without it, the user is asked, and the No answer refuses.
  EXPECT_FALSE(checkRipStart(s, RipKind::Wav, &existing));
  EXPECT_EQ(existing, dir + "/AudioOut12.wav");
  EXPECT_FALSE(checkRipStart(s, RipKind::Wav));
  EXPECT_EQ(sink.messages().back().kind, Kind::Question);
  // Only files with the asked extension count, so AudioOut12.wav is not listed for .mp3.
  EXPECT_EQ(existingOutputs(dir + "/AudioOut", ".mp3"),
            (std::vector<std::pair<int, std::string>>{{3, dir + "/AudioOut3.mp3"}}));
  // Replace lets the start go ahead over existing outputs.
  s.existing = ExistingFile::Replace;
  EXPECT_TRUE(checkRipStart(s, RipKind::Wav));
}

TEST(RipClock, FormatsAndRefreshesEveryEleventhTick) {
  struct Case {
    uint32_t ms;
    const char* text;
  } formats[] = {{0, "0:00:00"},
                 {9999, "0:00:09"},
                 {65000, "0:01:05"},
                 {3600000, "1:00:00"},
                 {3909000, "1:05:09"},
                 {36610000, "10:10:10"},
                 {4294967295u, "1193:02:47"}};
  // Time is shown as h:mm:ss, truncated. The largest 32-bit count, 4294967295 ms, is 4294967 s:
  // 1193 h, 2 min and 47 s.
  for (const Case& c : formats) EXPECT_EQ(formatClock(c.ms), c.text) << c.ms;

  RipClock clock;
  // The count passes 2^32 after the third tick, so elapsed time must come from unsigned wrapping
  // subtraction. Forty ticks of 100 ms then give 4000.
  clock.start(4294967000u);  // the millisecond count wraps during the job
  std::vector<int> refreshes;
  for (int t = 1; t <= 40; ++t)
    if (clock.tick(4294967000u + 100u * t, t < 20 ? 0.0 : 25.0)) refreshes.push_back(t);
  // The first refresh comes at tick 12, then one every eleventh tick after it.
  EXPECT_EQ(refreshes, (std::vector<int>{12, 23, 34}));
  EXPECT_EQ(clock.elapsedMs(), 4000u);
  // elapsedMs is current at 4000, while the text keeps the 3400 ms of the last refresh.
  EXPECT_EQ(clock.elapsedText(), "0:00:03");  // refreshed at tick 34
  EXPECT_EQ(clock.remainingMs(), 10200u);     // 75 / 25 x 3400
  EXPECT_EQ(clock.remainingText(), "0:00:10");

  // Remaining = (100 - progress) / progress x elapsed, truncated, at the
  // first refresh (the twelfth tick).
  struct Remaining {
    uint32_t elapsedMs;
    double progress;
    const char* text;
  } remaining[] = {{1200, 50.0, "0:00:01"},     // 1200 ms
                   {60000, 25.0, "0:03:00"},    // three times as long again
                   {1200, 0.1, "0:19:58"},      // 1198800 ms
                   {7200000, 99.9, "0:00:07"},  // 7207.2 ms: the last seconds
                   {5000, 100.0, "0:00:00"}};
  for (const Remaining& r : remaining) {
    RipClock c;
    c.start(0);
    // Eleven ticks below the target, then a twelfth at the target time makes the first refresh.
    // Even 7200000 × 11 fits in 32 bits.
    for (int t = 1; t <= 11; ++t) c.tick(r.elapsedMs * t / 12, r.progress);
    EXPECT_TRUE(c.tick(r.elapsedMs, r.progress));
    EXPECT_EQ(c.remainingText(), r.text) << r.elapsedMs << " ms at " << r.progress << " %";
  }

  // With progress still 0, no remaining time can be worked out, so its text keeps its first value,
  // while elapsed refreshes to 1200 ms.
  RipClock idle;  // progress still 0 at a refresh: the remaining time keeps its text
  idle.start(0);
  for (int t = 1; t <= 12; ++t) idle.tick(100u * t, 0.0);
  EXPECT_EQ(idle.remainingText(), "0:00:00");
  EXPECT_EQ(idle.elapsedText(), "0:00:01");
}

}  // namespace
}  // namespace brivane::rip
