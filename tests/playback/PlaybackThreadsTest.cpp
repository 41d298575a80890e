// SPDX-License-Identifier: GPL-2.0-or-later
// The two playback threads by their command tables, the late-picture rule
// and the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/AudioExtractor.h"
#include "playback/AudioPlaybackThread.h"
#include "playback/NullDisplay.h"
#include "playback/PlaybackClock.h"
#include "playback/VideoPlaybackThread.h"
#include "tests/support/FileStream.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaitFor.h"
#include "video/VideoDecoder.h"

namespace brivane::playback {
namespace {

using Video = VideoPlaybackThread;
using Audio = AudioPlaybackThread;

// A decoder on a fixture file, without input modules.
struct DecoderOnFile {
  // pair must stay open while decoder reads through it. ok is false if either opening the file or
  // init failed.
  StreamPair pair;
  CVideoDecoder decoder;
  bool ok = false;
  explicit DecoderOnFile(const std::string& name) {
    pair = test::openFileStream(test::fixtureDir() + name);
    VideoDecoderParams p;
    p.source = &pair;
    p.programDir = test::binDir();
    // pair.handle is tested first, so init is never tried on a stream that did not open.
    ok = pair.handle && decoder.init(p);
  }
  ~DecoderOnFile() { test::closeFileStream(pair); }
};

// Only addresses are stored, so clock, display and decoder must outlive the thread built from this
// setup. With a null decoder the picture size keeps its default.
VideoThreadSetup videoSetup(CVideoDecoder* decoder, PlaybackClock& clock, MovieDisplay* display,
                            PlaybackStatsRecorder* stats, int64_t length) {
  VideoThreadSetup s;
  s.decoder = decoder;
  s.clock = &clock;
  s.display = display;
  s.stats = stats;
  s.totalLengthBytes = length;
  if (decoder) {
    s.picture.sourceWidth = decoder->getInfo().codedWidth;
    s.picture.sourceHeight = decoder->getInfo().codedHeight;
  }
  return s;
}

TEST(VideoPlaybackThread, EveryCommandIsRepliedToAsItsTableSays) {
  DecoderOnFile movie("mpeg2-ps.mpg");
  ASSERT_TRUE(movie.ok);
  PlaybackClock clock;
  NullDisplay display;
  const int64_t length = 485376;
  Video thread(videoSetup(&movie.decoder, clock, &display, nullptr, length));
  ASSERT_TRUE(thread.start());

  enum class Picture { None, New, Any };
  struct Row {
    int32_t command;
    int64_t argument;
    Video::Mode after;
    Picture picture;
    const char* why;
  };
  // Each row is one send. "after" is the mode once the step is over. "picture" says whether
  // presented() must grow (New), stay the same (None), or is not checked (Any).
  const Row rows[] = {
      {Video::kShowFirst, 0, Video::Mode::Idle, Picture::New, "first picture, then idle"},
      {Video::kSeekKey, length / 2, Video::Mode::Idle, Picture::New,
       "next I picture after the middle"},
      {Video::kShowLast, 0, Video::Mode::Idle, Picture::New, "last picture"},
      {Video::kShowFirst, 0, Video::Mode::Idle, Picture::New, "and the first again"},
      {Video::kPlay, 0, Video::Mode::Playing, Picture::Any, "plays"},
      {Video::kStopAndTell, 0, Video::Mode::Idle, Picture::Any, "stops; replies the position"},
      {Video::kPlay, 0, Video::Mode::Playing, Picture::Any, "plays on from there"},
      {Video::kStop, 0, Video::Mode::Idle, Picture::Any, "stops"},
      {2, 0, Video::Mode::Idle, Picture::None, "an audio number: nothing, but replied"},
      {7, 0, Video::Mode::Idle, Picture::None, "unknown: nothing, but replied"},
      {-1, 0, Video::Mode::Idle, Picture::None, "negative: nothing, but replied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const uint64_t before = display.presented();
    const int64_t reply = thread.send(row.command, row.argument);
    // kStopAndTell replies with a decoder byte position, so the reply lies strictly between 0 and
    // the 485376-byte length. Every other command replies 0.
    if (row.command == Video::kStopAndTell) {
      EXPECT_GT(reply, 0) << "the decoder's byte position";
      EXPECT_LT(reply, length);
    } else {
      EXPECT_EQ(reply, 0);
    }
    // Replies come back in order, so this unknown command is answered only after the thread has
    // finished the previous step. The mode read next is therefore settled.
    if (row.after == Video::Mode::Idle) thread.send(999);  // a step ends after its reply
    EXPECT_EQ(thread.mode(), row.after);
    if (row.picture == Picture::New) {
      EXPECT_GT(display.presented(), before);
    }
    if (row.picture == Picture::None) {
      EXPECT_EQ(display.presented(), before);
    }
    // The display's playing flag must follow the thread: set on a Playing row and cleared on every
    // Idle row.
    EXPECT_EQ(display.playing(), row.after != Video::Mode::Idle);
  }
  thread.stop();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(thread.send(Video::kStopAndTell), 0) << "a send to an ended thread returns at once";
}

TEST(AudioPlaybackThread, EveryCommandIsRepliedToAsItsTableSays) {
  StreamPair pair = test::openFileStream(test::fixtureDir() + "mpeg2-ps.mpg");
  AudioExtractor extractor;
  ASSERT_TRUE(extractor.probe(&pair));
  PlaybackClock clock;
  AudioThreadSetup setup;
  setup.extractor = &extractor;
  setup.clock = &clock;
  // The format and stream come from what probe found in the fixture, so the thread plays the
  // file's own audio track.
  setup.format.sampleRate = static_cast<uint32_t>(extractor.sourceRate());
  setup.options.streamId = static_cast<uint8_t>(extractor.streamId());
  Audio thread(std::move(setup));
  EXPECT_STREQ(thread.backendName(), "null") << "no device given: the null one";
  ASSERT_TRUE(thread.start());
  struct Row {
    int32_t command;
    int64_t argument;
    Audio::Mode after;
    const char* why;
  };
  // Every command here replies 0 whatever it does. A stream switch made while playing must leave
  // the mode at Playing, and a second stop changes nothing.
  const Row rows[] = {
      {Audio::kPosition, 0, Audio::Mode::Idle, "prepared at the start, idle"},
      {Audio::kPlay, 0, Audio::Mode::Playing, "plays"},
      {Audio::kSelectStream, 0xC0, Audio::Mode::Playing, "stream switch leaves the mode"},
      {Audio::kStop, 0, Audio::Mode::Idle, "stops"},
      {Audio::kStop, 0, Audio::Mode::Idle, "stop twice"},
      {5, 0, Audio::Mode::Idle, "unknown: replied"},
      {99, 0, Audio::Mode::Idle, "unknown: replied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(thread.send(row.command, row.argument), 0);
    EXPECT_EQ(thread.mode(), row.after);
  }
  thread.stop();
  test::closeFileStream(pair);
}

// A sound device that is unplugged after its third write.
class VanishingDevice : public platform::WaveOutDevice {
 public:
  bool open(const platform::WaveOutFormat&) override { return true; }
  // The first three writes succeed and every later one fails. To the thread this looks like a
  // device lost in mid-play.
  bool write(const uint8_t*) override { return ++m_writes <= 3; }
  int32_t queuedMilliseconds() override { return 0; }
  void reset() override {}
  void close() override {}
  const char* backendName() const override { return "alsa"; }
  // A fixed count of 2 lets the test check that the statistics keep the lost device's underruns
  // after the switch to the null device.
  uint64_t underruns() const override { return 2; }
  // The thread must pass this text on in the one message it posts.
  std::string error() const override { return "device unplugged"; }

 private:
  int m_writes = 0;
};

// The thread starts on the vanishing device. It switches to the null device when a write fails,
// then plays the fixture on to its end and goes idle.
TEST(AudioPlaybackThread, ALostDeviceGivesWayToTheNullOneAndTheSoundPlaysOn) {
  StreamPair pair = test::openFileStream(test::fixtureDir() + "mpeg2-ps.mpg");
  AudioExtractor extractor;
  ASSERT_TRUE(extractor.probe(&pair));
  PlaybackClock clock;
  PlaybackStatsRecorder stats;
  PlaybackMessages messages;
  AudioThreadSetup setup;
  setup.extractor = &extractor;
  setup.clock = &clock;
  setup.device = std::make_unique<VanishingDevice>();
  setup.format.sampleRate = static_cast<uint32_t>(extractor.sourceRate());
  setup.options.streamId = static_cast<uint8_t>(extractor.streamId());
  setup.stats = &stats;
  setup.messages = &messages;
  Audio thread(std::move(setup));
  EXPECT_STREQ(thread.backendName(), "alsa");
  ASSERT_TRUE(thread.start());
  // Position 0 prepares playback at the start before play, as in the table test.
  thread.send(Audio::kPosition, 0);
  thread.send(Audio::kPlay);
  // The thread returns to Idle on its own once the audio runs out. waitUntil bounds how long the
  // test waits.
  EXPECT_TRUE(test::waitUntil([&] { return thread.mode() == Audio::Mode::Idle; }))
      << "the sound played to its end";
  EXPECT_STREQ(thread.backendName(), "null");
  const PlaybackStats s = stats.snapshot();
  EXPECT_EQ(s.audioBackend, "null");
  EXPECT_EQ(s.audioUnderruns, 2u) << "the lost device's underruns still count";
  EXPECT_GT(s.movieSeconds, 1.5);
  // Exactly one message is posted for the switch, and it carries the lost device's error text.
  const auto told = messages.take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].text.find("device unplugged"), std::string::npos) << told[0].text;
  thread.stop();
  test::closeFileStream(pair);
}

// With no decoder, extractor or display, each command number in the list is answered with 0,
// including the ones the tables use to play or seek. Both threads stay idle.
TEST(PlaybackThreads, WithoutDecoderOrExtractorEveryCommandOnlyReplies) {
  PlaybackClock clock;
  Video video(videoSetup(nullptr, clock, nullptr, nullptr, 0));
  AudioThreadSetup setup;
  setup.clock = &clock;
  Audio audio(std::move(setup));
  ASSERT_TRUE(video.start());
  ASSERT_TRUE(audio.start());
  for (int32_t command : {2, 3, 4, 5, 6, 12, 13, 15, 77}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(video.send(command, 1000), 0);
    EXPECT_EQ(audio.send(command, 1000), 0);
    EXPECT_EQ(video.mode(), Video::Mode::Idle);
    EXPECT_EQ(audio.mode(), Audio::Mode::Idle);
  }
}

// Hands out pictures whose times the test chooses: the first 100 lie far
// behind the clock, the next 20 exactly on it.
class TimedDecoder : public CVideoDecoder {
 public:
  // The pool holds three frames of width by height, handed out again and again by take().
  TimedDecoder(PlaybackClock& clock, int width, int height)
      : m_clock(clock), m_pool(width, height, kFormat420, 3) {}
  bool getFrame(FrameBuffer*& frame) override {
    frame = nullptr;
    // After 120 pictures the stream ends, which sends the playing thread back to Idle.
    if (m_handed >= 120) return false;
    frame = m_pool.take();
    // Each picture lasts 400 tenths of a millisecond, that is 40 ms.
    frame->durationTenthMs = 400;
    // One clock unit is 0.1 ms: 20 ms are 200 units in the clock test, which makes one unit 2700
    // ticks at 27 MHz. The first 100 pictures are stamped at unit 1, far behind the clock. The
    // rest are stamped one unit past the clock's current reading, so they are never late.
    frame->pts27MHz = m_handed < 100 ? 2700 : (m_clock.now() + 1) * 2700;
    ++m_handed;
    return true;
  }

 private:
  PlaybackClock& m_clock;
  FramePool m_pool;
  int m_handed = 0;
};

// There are 100 late pictures. Every twentieth of them, the 20th, 40th, 60th, 80th and 100th, is
// still shown and counted as late, and the other 95 are dropped. The 20 on-time pictures are all
// shown, which makes 25 shown in all.
TEST(VideoPlaybackThread, LateRuleShowsEveryTwentiethPictureUntilOneIsOnTime) {
  StreamPair pair = test::openFileStream(test::fixtureDir() + "mpeg2-ps.mpg");
  PlaybackClock clock;
  TimedDecoder decoder(clock, 720, 576);
  VideoDecoderParams p;
  p.source = &pair;
  p.programDir = test::binDir();
  ASSERT_TRUE(decoder.init(p));
  NullDisplay display;
  PlaybackStatsRecorder stats;
  Video thread(videoSetup(&decoder, clock, &display, &stats, 485376));
  ASSERT_TRUE(thread.start());
  // 10 s are 100000 units, against pts 2700, which is unit 1.
  clock.set(10 * kClockTicksPerSecond);  // every early picture is 10 s late
  stats.begin();
  thread.send(Video::kPlay);
  EXPECT_TRUE(test::waitUntil([&] { return thread.mode() == Video::Mode::Idle; }));
  // This ends the step in which the thread went idle, as in the table test, before the statistics
  // are read.
  thread.send(999);
  PlaybackStats s = stats.snapshot();
  EXPECT_EQ(s.pictures, 120u);
  EXPECT_EQ(s.shown, 5u + 20u) << "pictures 20, 40, 60, 80, 100, then all on time";
  EXPECT_EQ(s.late, 5u);
  EXPECT_EQ(s.dropped, 95u);
  thread.stop();
  test::closeFileStream(pair);
}

// set puts the clock at a time in units, and now adds the real time passed since then.
TEST(PlaybackClock, RunsInRealTimeFromWhereItWasSet) {
  PlaybackClock clock;
  clock.set(5 * kClockTicksPerSecond);
  const int64_t a = clock.now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pace of real time is tested
  const int64_t b = clock.now();
  EXPECT_GE(a, 5 * kClockTicksPerSecond);
  EXPECT_GE(b - a, 200) << "20 ms are 200 units";
  EXPECT_LT(b - a, 200 + 5 * kClockTicksPerSecond) << "and not wildly more";
  // -2500 units are a quarter second before zero, so the clock still reads negative right after.
  clock.set(-2500);
  EXPECT_LT(clock.now(), 0) << "negative times are times too";
}

}  // namespace
}  // namespace brivane::playback
