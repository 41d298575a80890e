// SPDX-License-Identifier: GPL-2.0-or-later
// The audio extractor on real program streams: decoded sound against ffmpeg's,
// its place on the time line, the end of the sound, track rates and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/FrameAssembler.h"
#include "tests/audio/PcmCompare.h"
#include "tests/support/FileStream.h"
#include "tests/support/ProgramStreamBuilder.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

struct Extracted {
  bool probed = false;
  int sourceRate = 0;
  std::vector<int16_t> pcm;  // only the frames fetch() said were sound
  int blocks = 0;
  int damaged = 0;
};

AudioOptions optionsFor(int streamId, int subStreamId) {
  AudioOptions o;
  o.streamId = static_cast<uint8_t>(streamId);
  o.subStreamId = static_cast<uint8_t>(subStreamId);
  return o;
}

// Probes the file, optionally selects a track, and fetches everything from
// byte 0 at outputRate (0: the source rate).
Extracted extract(const std::string& path, int streamId = -1, int subStreamId = 0,
                  int outputRate = 0, int blockFrames = 6144, AudioOptions* options = nullptr) {
  Extracted r;
  StreamPair pair = test::openFileStream(path);
  EXPECT_NE(pair.handle, 0u) << path;
  AudioExtractor ex;
  r.probed = ex.probe(&pair);
  if (streamId >= 0) {
    EXPECT_TRUE(ex.selectStream(streamId, subStreamId));
  }
  r.sourceRate = ex.sourceRate();
  if (r.probed) {
    AudioOptions o = options ? *options : optionsFor(ex.streamId(), ex.subStreamId());
    EXPECT_TRUE(ex.reader().setPosition(0));
    EXPECT_TRUE(ex.preparePcm(outputRate ? outputRate : r.sourceRate, AUDIO_DECODE, o));
    const uint8_t* block = nullptr;
    while (ex.fetch(blockFrames, &block)) {
      const auto* s = reinterpret_cast<const int16_t*>(block);
      r.pcm.insert(r.pcm.end(), s, s + 2 * ex.lastBlockFrames());
      if (++r.blocks > 100000) break;  // a runaway would fail below, not hang
    }
    EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(ex.fetch(blockFrames, &block)) << "the end stays the end";
    r.damaged = ex.damagedFrames();
    ex.stop();
  }
  test::closeFileStream(pair);
  return r;
}

std::string fixture(const std::string& name) { return test::fixtureDir() + name; }

struct TrackCase {
  const char* file;
  int streamId, subStreamId;
  int rate;
  int64_t firstPts90k;  // of the track, from the fixture facts; every first SCR is 0
  const char* ref;
  bool wholeTrack;  // the reference holds every frame of the track
  double minSnrDb = 80.0;
};

// Names a failing case by its file and stream instead of printing its bytes.
void PrintTo(const TrackCase& c, std::ostream* os) {
  *os << c.file << " stream " << std::hex << c.streamId << "/" << c.subStreamId;
}

class Track : public ::testing::TestWithParam<TrackCase> {};

// The sound starts where its first time stamp puts it on the time line, and
// from there matches ffmpeg's decode; where the reference holds the whole
// track, every frame of it is delivered, the last one included.
TEST_P(Track, MatchesFfmpegOnTheTimeLine) {
  const TrackCase& c = GetParam();
  const Extracted r = extract(fixture(c.file), c.streamId, c.subStreamId);
  ASSERT_TRUE(r.probed);
  EXPECT_EQ(r.sourceRate, c.rate);
  EXPECT_EQ(r.damaged, 0);
  const auto ref = test::readS16(fixture("ref/") + c.ref);
  ASSERT_FALSE(ref.empty());
  const int64_t lead = AudioTimeline::ticksToFrames(c.firstPts90k * 300, c.rate);
  // Everything before the first frame is silence.
  ASSERT_GT(r.pcm.size(), static_cast<size_t>(2 * lead));
  EXPECT_TRUE(
      std::all_of(r.pcm.begin(), r.pcm.begin() + 2 * lead, [](int16_t s) { return s == 0; }));
  std::vector<int16_t> ours(r.pcm.begin() + 2 * lead, r.pcm.end());
  const auto at = test::alignAndCompare(ours, ref, 2, 0);
  EXPECT_GE(at.snrDb, c.minSnrDb) << c.file << " " << c.ref;
  if (c.wholeTrack) {
    EXPECT_EQ(at.overlapFrames, static_cast<long>(ref.size() / 2))
        << "the end of the track is lost";
    // And after it nothing but silence up to the end.
    EXPECT_LE(ours.size(), ref.size() + 2 * 44100);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Track,
    ::testing::Values(
        TrackCase{"mpeg1-vcd.mpg", 0xC0, 0, 44100, 42218, "mpeg1-vcd.mpg.0xc0.s16le", true},
        TrackCase{"vcd.dat", 0xC0, 0, 44100, 42218, "mpeg1-vcd.mpg.0xc0.s16le", true},
        TrackCase{"mpeg2-ps.mpg", 0xC0, 0, 48000, 47698, "mpeg2-ps.mpg.0xc0.s16le", false},
        // A quiet tone (-18 dB): one step of rounding is only 75 dB below it.
        TrackCase{"mp2-mono-32k.mpg", 0xC0, 0, 32000, 47247, "mp2-mono-32k.mpg.0xc0.s16le", true,
                  72.0},
        TrackCase{"mp2-stereo-44k.mpg", 0xC0, 0, 44100, 47618, "mp2-stereo-44k.mpg.0xc0.s16le",
                  false},
        TrackCase{"two-mpa.mpg", 0xC0, 0, 48000, 47698, "two-mpa.mpg.0xc0.s16le", false},
        // The second track has its own rate, not the first one's.
        TrackCase{"two-mpa.mpg", 0xC1, 0, 44100, 47618, "two-mpa.mpg.0xc1.s16le", false},
        TrackCase{"dvd-two-ac3.vob", 0xBD, 0x80, 48000, 48120, "dvd-two-ac3.vob.0x80.s16le",
                  false}),
    [](const auto& info) {
      std::string n = std::string(info.param.file) + "_" + std::to_string(info.param.streamId) +
                      "_" + std::to_string(info.param.subStreamId);
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

struct JoinCase {
  const char* file;
  int streamId, subStreamId;
  int rate;
  int64_t firstPts90k;  // of the track; every first SCR is 0
  int frames, frameSamples;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
  *os << c.file << " twice, stream " << std::hex << c.streamId << "/" << c.subStreamId;
}

class Joined : public ::testing::TestWithParam<JoinCase> {};

// Two copies of a movie joined byte for byte: the clock restarts at the join,
// half a second before the second copy's first sound (the multiplexer sends
// the sound that far ahead), and only a little after the first copy's last.
// The second copy's sound follows the first one's last frame with no silence
// between, as ffmpeg's decode of the joined file has it, and is whole.
TEST_P(Joined, SecondSoundFollowsTheFirst) {
  const JoinCase& c = GetParam();
  auto one = test::readBytes(fixture(c.file));
  auto both = one;
  both.insert(both.end(), one.begin(), one.end());
  const std::string path = test::freshTempDir("joined") + "/joined-" + c.file;
  test::writeBytes(path, both);
  const Extracted single = extract(fixture(c.file), c.streamId, c.subStreamId);
  const Extracted joined = extract(path, c.streamId, c.subStreamId);
  ASSERT_TRUE(joined.probed);
  EXPECT_EQ(joined.damaged, 0);
  const long lead = static_cast<long>(AudioTimeline::ticksToFrames(c.firstPts90k * 300, c.rate));
  const long sound = static_cast<long>(c.frames) * c.frameSamples;
  const long second = lead + sound;
  ASSERT_GE(single.pcm.size(), static_cast<size_t>(2 * second));
  ASSERT_GT(joined.pcm.size(), static_cast<size_t>(2 * second));
  // Up to the join: the first copy as ripped alone.
  EXPECT_TRUE(std::equal(single.pcm.begin(), single.pcm.begin() + 2 * second, joined.pcm.begin()));
  // After it: the first copy's sound again, from its first frame on (the
  // first two decoded with the history of the sound before the join), and
  // to its end.
  const long skip = 2 * c.frameSamples;
  const std::vector<int16_t> ref(single.pcm.begin() + 2 * (lead + skip),
                                 single.pcm.begin() + 2 * second);
  const std::vector<int16_t> ours(joined.pcm.begin() + 2 * (second + skip), joined.pcm.end());
  const auto a = test::alignAndCompare(ours, ref, 2, c.frameSamples);
  EXPECT_EQ(a.offsetFrames, 0) << "silence or overlap at the join";
  // The AC-3 decoder dithers, so two decodes of a frame differ a little.
  EXPECT_GE(a.snrDb, 60.0);
  EXPECT_EQ(a.overlapFrames, static_cast<long>(ref.size() / 2)) << "the second copy's end is lost";
  // And the whole lasts the lead and both sounds, within the last frame's
  // share of the last window.
  EXPECT_NEAR(static_cast<double>(joined.pcm.size() / 2), static_cast<double>(second + sound),
              c.frameSamples);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Joined,
    ::testing::Values(JoinCase{"mpeg1-vcd.mpg", 0xC0, 0, 44100, 42218, 115, 1152},
                      JoinCase{"mpeg2-ps.mpg", 0xC0, 0, 48000, 47698, 84, 1152},
                      JoinCase{"dvd-two-ac3.vob", 0xBD, 0x80, 48000, 48120, 94, 1536},
                      JoinCase{"dvd-two-ac3.vob", 0xBD, 0x81, 48000, 48120, 94, 1536}),
    [](const auto& info) {
      std::string n = std::string(info.param.file) + "_" + std::to_string(info.param.subStreamId);
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(AudioExtractor, ProbeTakesTheFirstTrackAndSelectingAnotherTakesItsRate) {
  StreamPair pair = test::openFileStream(fixture("two-mpa.mpg"));
  AudioExtractor ex;
  ASSERT_TRUE(ex.probe(&pair));
  EXPECT_EQ(ex.streamId(), 0xC0);
  EXPECT_EQ(ex.sourceRate(), 48000);
  AudioStreamInfo info;
  ASSERT_TRUE(ex.streamInfo(&info));
  EXPECT_EQ(info.sampleRate, 48000);
  EXPECT_EQ(info.bitrate, 192);
  ASSERT_TRUE(ex.reader().setPosition(1000));
  EXPECT_TRUE(ex.selectStream(0xC1, 0));
  EXPECT_EQ(ex.sourceRate(), 44100);
  EXPECT_EQ(ex.reader().position(), 1000) << "the caller's position is kept";
  EXPECT_FALSE(ex.streamInfo(&info)) << "no header of the new track parsed yet";
  EXPECT_FALSE(ex.selectStream(0xE0, 0));
  EXPECT_FALSE(ex.selectStream(0xBD, 0x20));
  // Preparing for the other track by the options alone switches the rate too.
  ASSERT_TRUE(ex.reader().setPosition(0));
  ASSERT_TRUE(ex.preparePcm(48000, AUDIO_DECODE, optionsFor(0xC0, 0)));
  EXPECT_EQ(ex.sourceRate(), 48000);
  ex.stop();
  test::closeFileStream(pair);
}

TEST(AudioExtractor, PrepareRefusesNoAudioIdsAndMissingDecodeFlag) {
  StreamPair pair = test::openFileStream(fixture("mp2-stereo-48k.mpg"));
  AudioExtractor ex;
  ASSERT_TRUE(ex.probe(&pair));
  const uint8_t* block = nullptr;
  EXPECT_FALSE(ex.preparePcm(48000, AUDIO_DECODE, optionsFor(0xE0, 0)));
  EXPECT_FALSE(ex.preparePcm(48000, AUDIO_LIVE_OPTIONS, optionsFor(0xC0, 0)));
  EXPECT_FALSE(ex.fetch(100, &block));
  test::closeFileStream(pair);
}

TEST(AudioExtractor, SurroundTrackIsDownmixedAtTheLevelsOfTheReference) {
  const Extracted r = extract(fixture("dvd-two-ac3.vob"), 0xBD, 0x81);
  ASSERT_TRUE(r.probed);
  EXPECT_EQ(r.sourceRate, 48000);
  const auto ref = test::readS16(fixture("ref/dvd-two-ac3.vob.0x81.s16le"));
  const int64_t lead = AudioTimeline::ticksToFrames(48120LL * 300, 48000);
  for (int ch = 0; ch < 2; ++ch) {
    const double ours = test::channelLevelDb(r.pcm, 2, ch, lead + 1536, 24000);
    const double theirs = test::channelLevelDb(ref, 2, ch, 1536, 24000);
    EXPECT_NEAR(ours, theirs, 3.0) << "channel " << ch;
  }
}

TEST(AudioExtractor, ResamplesToTheOutputRate) {
  const Extracted src = extract(fixture("mp2-stereo-48k.mpg"));
  for (int rate : {44100, 22050, 11025}) {
    const Extracted r = extract(fixture("mp2-stereo-48k.mpg"), -1, 0, rate, 8192);
    const double expected = src.pcm.size() / 2.0 * rate / 48000.0;
    EXPECT_NEAR(r.pcm.size() / 2.0, expected, 2.0) << rate;
    // The level of the tone survives.
    EXPECT_NEAR(test::channelLevelDb(r.pcm, 2, 0, rate / 2, rate / 4),
                test::channelLevelDb(src.pcm, 2, 0, 24000, 12000), 0.5)
        << rate;
  }
}

TEST(AudioExtractor, BlockSizeDoesNotChangeTheSound) {
  const Extracted a = extract(fixture("mpeg1-vcd.mpg"), -1, 0, 0, 6144);
  const Extracted b = extract(fixture("mpeg1-vcd.mpg"), -1, 0, 0, 1152);
  const Extracted c = extract(fixture("mpeg1-vcd.mpg"), -1, 0, 0, 20000);
  EXPECT_EQ(a.pcm, b.pcm);
  EXPECT_EQ(a.pcm, c.pcm);
}

// What the rip job sees of one extraction: the sound and, after every block,
// how far the movie has been read (a rip stops on that).
struct Delivery {
  std::vector<int16_t> pcm;
  std::vector<int64_t> positions;
};

Delivery deliver(const std::string& path, int streamId, int subStreamId, int outputRate,
                 bool decodeAhead) {
  Delivery d;
  StreamPair pair = test::openFileStream(path);
  AudioExtractor ex;
  ex.setDecodeAhead(decodeAhead);
  EXPECT_TRUE(ex.probe(&pair));
  EXPECT_TRUE(ex.selectStream(streamId, subStreamId));
  EXPECT_TRUE(ex.reader().setPosition(0));
  EXPECT_TRUE(ex.preparePcm(outputRate, AUDIO_DECODE, optionsFor(streamId, subStreamId)));
  const uint8_t* block = nullptr;
  while (ex.fetch(4096, &block)) {
    const auto* s = reinterpret_cast<const int16_t*>(block);
    d.pcm.insert(d.pcm.end(), s, s + 2 * ex.lastBlockFrames());
    d.positions.push_back(ex.position());
  }
  ex.stop();
  test::closeFileStream(pair);
  return d;
}

TEST(AudioExtractor, DecodingAheadChangesNeitherTheSoundNorThePosition) {
  struct Case {
    const char* file;
    int streamId, subStreamId, outputRate;
  } cases[] = {
      {"dvd-two-ac3.vob", 0xBD, 0x81, 48000},  // AC-3 5.1, down-mixed
      {"mpeg1-vcd.mpg", 0xC0, 0, 48000},       // layer II, resampled
      {"mp2-mono-32k.mpg", 0xC0, 0, 32000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Delivery plain = deliver(fixture(c.file), c.streamId, c.subStreamId, c.outputRate, false);
    Delivery ahead = deliver(fixture(c.file), c.streamId, c.subStreamId, c.outputRate, true);
    ASSERT_GT(plain.pcm.size(), 48000u);
    EXPECT_EQ(ahead.pcm, plain.pcm);
    EXPECT_EQ(ahead.positions, plain.positions);
  }
}

TEST(AudioExtractor, NormaliseScalesAndClamps) {
  struct Case {
    int32_t percent;
    int16_t in, out;
  } cases[] = {{100, 1234, 1234},   {100, -32768, -32768}, {200, 1000, 2000},
               {200, -1001, -2002}, {200, 20000, 32767},   {200, -20000, -32768},
               {50, 3, 1},          {50, -3, -1},          {0, 5000, 0}};
  for (const Case& c : cases) {
    int16_t s = c.in;
    AudioExtractor::normalise(&s, 1, c.percent);
    EXPECT_EQ(s, c.out) << c.percent << "% of " << c.in;
  }
}

TEST(AudioExtractor, OptionsPublishedWhileRunningTakeEffectAtTheNextFetch) {
  StreamPair pair = test::openFileStream(fixture("mp2-stereo-48k.mpg"));
  AudioExtractor ex;
  ASSERT_TRUE(ex.probe(&pair));
  AudioOptions o = optionsFor(0xC0, 0);
  ASSERT_TRUE(ex.reader().setPosition(0));
  ASSERT_TRUE(ex.preparePcm(48000, AUDIO_DECODE | AUDIO_LIVE_OPTIONS, o));
  const uint8_t* block = nullptr;
  // Skip the silence before the sound.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(ex.fetch(8192, &block));
  ASSERT_TRUE(ex.fetch(1000, &block));
  std::vector<int16_t> plain(reinterpret_cast<const int16_t*>(block),
                             reinterpret_cast<const int16_t*>(block) + 2000);
  o.normalise = true;
  o.normalisePercent = 50;
  ex.publishOptions(o);
  ASSERT_TRUE(ex.fetch(1000, &block));
  const auto* half = reinterpret_cast<const int16_t*>(block);
  // The tone is periodic in 48000 / 440 ... compare levels, not samples.
  EXPECT_NEAR(test::channelLevelDb(std::vector<int16_t>(half, half + 2000), 2, 0),
              test::channelLevelDb(plain, 2, 0) - 6.02, 0.2);
  ex.stop();
  test::closeFileStream(pair);
}

// ---- synthetic streams: gaps, damage, no audio ----

using test::Bytes;

// The frames of a small elementary stream, as bytes.
std::vector<Bytes> mpegFrames() {
  const auto bytes = test::readBytes(test::sourceDir() + "/tests/audio/data/stereo-44k.mp2");
  FrameAssembler a;
  a.setKind(AudioKind::Mpeg);
  a.reset();
  FrameList list;
  a.feed(bytes.data(), static_cast<int>(bytes.size()), 0, list);
  // Three times over: enough frames for the rate probe to agree.
  std::vector<Bytes> out;
  for (int round = 0; round < 3; ++round)
    for (const auto& f : list) out.emplace_back(f.bytes.get(), f.bytes.get() + f.sizeBytes);
  return out;
}

// An MPEG-1 program stream with one audio frame per pack; frame i is at
// clock i x 1152 / 44100 s plus gapAfter seconds for frames after gapAfterFrame.
Bytes streamWithGap(int gapAfterFrame, double gapSeconds) {
  const auto frames = mpegFrames();
  Bytes out;
  for (size_t i = 0; i < frames.size(); ++i) {
    double t = i * 1152.0 / 44100.0;
    if (static_cast<int>(i) > gapAfterFrame) t += gapSeconds;
    const auto scr = static_cast<uint64_t>(t * 90000);
    test::append(out, test::mpeg1Pack(scr, 3000));
    test::append(out, test::mpeg1Pes(0xC0, frames[i], scr + 9000));
  }
  // A last pack a second on, as a muxer's padding would be.
  const auto scr =
      static_cast<uint64_t>((frames.size() * 1152.0 / 44100.0 + gapSeconds + 1) * 90000);
  test::append(out, test::mpeg1Pack(scr, 3000));
  test::append(out, test::plainPacket(0xBE, 100));
  return out;
}

long soundFrames(const std::vector<int16_t>& pcm) {
  long n = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) n += (pcm[i] != 0 || pcm[i + 1] != 0);
  return n;
}

TEST(AudioExtractor, SoundGoesOnAfterALongGap) {
  const auto frames = mpegFrames();
  ASSERT_GE(frames.size(), 10u);
  const std::string dir = test::freshTempDir("gap");
  for (double gap : {0.0, 1.0, 5.0, 60.0}) {
    const std::string path = dir + "/gap.mpg";
    test::writeBytes(path, streamWithGap(4, gap));
    const Extracted r = extract(path);
    ASSERT_TRUE(r.probed) << gap;
    // Every frame's sound is there: all but the few hundred silent samples of
    // the layer II filter bank's start-up.
    EXPECT_GE(soundFrames(r.pcm), static_cast<long>(frames.size() * 1152 - 400)) << "gap " << gap;
    // A gap longer than 1.5 s becomes 1.5 s of silence.
    const double seconds = r.pcm.size() / 2.0 / 44100;
    EXPECT_LT(seconds, frames.size() * 1152.0 / 44100 + std::min(gap, 1.5) + 1.2) << "gap " << gap;
  }
}

// A clock that stands still (every pack at 0, no time stamps) must neither
// hold the whole track in memory nor lose it: the sound comes out frame after
// frame.
TEST(AudioExtractor, StandingClockStillDeliversEveryFrame) {
  const auto frames = mpegFrames();
  Bytes stream;
  const size_t count = 2600;  // more than the extractor holds at once
  for (size_t i = 0; i < count; ++i) {
    test::append(stream, test::mpeg1Pack(0, 3000));
    test::append(stream, test::mpeg1Pes(0xC0, frames[i % frames.size()]));
  }
  const std::string path = test::freshTempDir("stuck") + "/stuck.mpg";
  test::writeBytes(path, stream);
  const Extracted r = extract(path);
  ASSERT_TRUE(r.probed);
  EXPECT_EQ(r.pcm.size() / 2, count * 1152);
  EXPECT_GE(soundFrames(r.pcm), static_cast<long>(count * 1152 - 400));
}

TEST(AudioExtractor, FileWithoutAudioIsRefused) {
  auto bytes = test::readBytes(fixture("mp2-stereo-48k.mpg"));
  // Turn every audio packet into padding.
  for (size_t i = 0; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xC0)
      bytes[i + 3] = 0xBE;
  const std::string path = test::freshTempDir("noaudio") + "/video-only.mpg";
  test::writeBytes(path, bytes);
  StreamPair pair = test::openFileStream(path);
  AudioExtractor ex;
  EXPECT_FALSE(ex.probe(&pair));
  AudioStreamInfo info;
  EXPECT_FALSE(ex.streamInfo(&info));
  // With no rate known there is nothing to prepare.
  ASSERT_TRUE(ex.reader().setPosition(0));
  EXPECT_FALSE(ex.preparePcm(48000, AUDIO_DECODE, optionsFor(0xC0, 0)));
  const uint8_t* block = nullptr;
  EXPECT_FALSE(ex.fetch(6144, &block));
  test::closeFileStream(pair);
}

TEST(AudioExtractor, DamagedFilesEndWithoutCrashOrHang) {
  const std::string dir = test::freshTempDir("damage");
  std::mt19937 rng(1234);
  for (const char* name : {"mpeg1-vcd.mpg", "dvd-two-ac3.vob", "mp2-mono-32k.mpg"}) {
    const auto clean = test::readBytes(fixture(name));
    for (int round = 0; round < 4; ++round) {
      auto bytes = clean;
      // Random bytes overwritten, and a whole run zeroed.
      for (int k = 0; k < 200; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
      const size_t at = rng() % (bytes.size() - 5000);
      std::fill(bytes.begin() + at, bytes.begin() + at + 4000, 0);
      if (round == 3) bytes.resize(bytes.size() / 2 + 7);  // cut in mid-packet
      const std::string path = dir + "/damaged.mpg";
      test::writeBytes(path, bytes);
      const Extracted r = extract(path);
      EXPECT_LT(r.blocks, 1000) << name << " round " << round;
      if (r.probed) {
        EXPECT_GT(r.pcm.size(), 0u) << name;
      }
    }
  }
}

}  // namespace
}  // namespace brivane
