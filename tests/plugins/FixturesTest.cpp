// SPDX-License-Identifier: GPL-2.0-or-later
// Both modules and the engine's open on the committed media fixtures; the
// streams expected are those ffprobe lists for each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "audio/AudioExtractor.h"
#include "audio/AudioTimeline.h"
#include "engine/Engine.h"
#include "platform/Files.h"
#include "tests/audio/PcmCompare.h"
#include "tests/plugins/MediaBytes.h"
#include "tests/plugins/ModuleHarness.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {
namespace {

struct Ids {
  uint8_t id, sub;
  bool operator==(const Ids& o) const { return id == o.id && sub == o.sub; }
};
std::ostream& operator<<(std::ostream& o, const Ids& i) {
  return o << std::hex << int(i.id) << "/" << int(i.sub);
}

std::vector<Ids> idsOf(const MismStreamList& list) {
  std::vector<Ids> out;
  for (int32_t i = 0; i < list.count; ++i)
    out.push_back({list.entries[i].streamId, list.entries[i].subStreamId});
  return out;
}

TEST(Fixtures, EngineOpensEveryMovie) {
  struct Case {
    const char* file;
    const char* module;
    std::vector<Ids> streams;
    uint64_t length;
  };
  const Ids v{0xE0, 0}, mpa{0xC0, 0};
  const Case cases[] = {
      {"mpeg1-vcd.mpg", "MPEG Program Stream NULL MISM", {v, mpa}, 520576},
      {"mpeg2-ps.mpg", "MPEG Program Stream NULL MISM", {v, mpa}, 485376},
      {"mp2-mono-32k.mpg", "MPEG Program Stream NULL MISM", {v, mpa}, 88064},
      {"two-mpa.mpg", "MPEG Program Stream NULL MISM", {v, mpa, {0xC1, 0}}, 169984},
      {"dvd-two-ac3.vob", "MPEG Program Stream NULL MISM", {v, {0xBD, 0x80}, {0xBD, 0x81}}, 880640},
      {"vcd.dat", "VCD MISM", {v, mpa}, 224 * 2324},
      {"svcd.dat", "VCD MISM", {v, mpa}, 178948},
      // Damaged copies: ffprobe lists the same streams (the DVD piece meets
      // sub-stream 0x81 first); the piece is read from its first pack, 1407
      // bytes in, and the Video CD copy has 60 whole sectors.
      {"cut-dvd.vob",
       "MPEG Program Stream NULL MISM",
       {v, {0xBD, 0x81}, {0xBD, 0x80}},
       200000 - 1407},
      {"cut-vcd.dat", "VCD MISM", {v, mpa}, 60 * 2324},
  };
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  Engine engine;
  ASSERT_TRUE(engine.inputModules.discoverIn(pluginDir()));
  for (const auto& c : cases) {
    std::string path = fixtureDir() + c.file;
    OpenStreamsResult r = openMovieStreams(engine, path);
    ASSERT_TRUE(r.ok) << c.file << ": " << r.message;
    EXPECT_STREQ(r.module->name, c.module) << c.file;
    EXPECT_EQ(idsOf(engine.streamList), c.streams) << c.file;
    EXPECT_EQ(engine.streamList.selectedAudio, 1) << c.file;
    EXPECT_EQ(movieLength(engine), c.length) << c.file;
    EXPECT_NE(engine.audioStream.handle, 0u) << c.file;
  }
  // The user's sound track: the 5.1 stream of the DVD.
  OpenStreamsOptions options;
  options.audioTrack = 2;
  ASSERT_TRUE(openMovieStreams(engine, fixtureDir() + "dvd-two-ac3.vob", options).ok);
  EXPECT_EQ(engine.audioStreamId, 0xBD);
  EXPECT_EQ(engine.audioSubStreamId, 0x81);
  // A bare video stream is no program stream.
  EXPECT_FALSE(openMovieStreams(engine, fixtureDir() + "mpeg1.m1v").ok);
  EXPECT_EQ(sink.texts(RecordingMessageSink::Kind::Information).size(), 1u);
}

TEST(Fixtures, VideoCdPayloadIsTheProgramStream) {
  // vcd.dat wraps mpeg1-vcd.mpg pack by pack; read in odd sizes across sectors.
  std::vector<unsigned char> ps;
  ASSERT_TRUE(platform::readWholeFile(fixtureDir() + "mpeg1-vcd.mpg", ps));
  LoadedModule vcd("vcd");
  MismHandle h = vcd->open((fixtureDir() + "vcd.dat").c_str());
  ASSERT_NE(h, 0u);
  std::vector<unsigned char> got, buf(3001);
  for (uint32_t n; (n = vcd->read(h, buf.data(), 3001)) > 0;)
    got.insert(got.end(), buf.begin(), buf.begin() + n);
  EXPECT_TRUE(got == ps);
  vcd->close(h);
}

// Decodes the sound of an opened movie from its first byte on.
std::vector<int16_t> decodeOpened(Engine& engine) {
  AudioExtractor ex;
  std::vector<int16_t> pcm;
  if (!ex.probe(&engine.audioStream) ||
      !ex.selectStream(engine.audioStreamId, engine.audioSubStreamId))
    return pcm;
  AudioOptions o;
  o.streamId = engine.audioStreamId;
  o.subStreamId = engine.audioSubStreamId;
  if (!ex.reader().setPosition(0) || !ex.preparePcm(ex.sourceRate(), AUDIO_DECODE, o)) return pcm;
  const uint8_t* block = nullptr;
  for (int blocks = 0; blocks < 10000 && ex.fetch(6144, &block); ++blocks) {
    const auto* s = reinterpret_cast<const int16_t*>(block);
    pcm.insert(pcm.end(), s, s + 2 * ex.lastBlockFrames());
  }
  ex.stop();
  return pcm;
}

// The sound of a damaged copy, from its first whole pack on, is the sound
// ffmpeg decodes from the intact file at the same place, and it lies where
// its time stamps put it.
TEST(Fixtures, DamagedCopiesGiveTheIntactSound) {
  struct Case {
    const char* file;
    int audioTrack;
    int rate;
    int64_t firstScr90k, firstPts90k;  // of the copy's first pack and its track's first frame
    const char* ref;
    long refFrame;  // where the copy's first frame lies in the reference
    long minFrames;
  };
  const Case cases[] = {
      // 0x80's first frame in the piece comes 8 AC-3 frames after the intact
      // file's first (time stamp 71160 against 48120). It has no history, so
      // the comparison starts with the second.
      {"cut-dvd.vob", 2, 48000, 61153, 71160, "dvd-two-ac3.vob.0x80.s16le", 8 * 1536, 18 * 1536},
      {"cut-vcd.dat", 1, 44100, 0, 42218, "mpeg1-vcd.mpg.0xc0.s16le", 0, 20 * 1152},
  };
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  Engine engine;
  ASSERT_TRUE(engine.inputModules.discoverIn(pluginDir()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    OpenStreamsOptions options;
    options.audioTrack = c.audioTrack;
    ASSERT_TRUE(openMovieStreams(engine, fixtureDir() + c.file, options).ok);
    std::vector<int16_t> ours = decodeOpened(engine);
    std::vector<int16_t> ref = readS16(fixtureDir() + "ref/" + c.ref);
    const long lead = static_cast<long>(
        AudioTimeline::ticksToFrames((c.firstPts90k - c.firstScr90k) * 300, c.rate));
    const long skip = c.refFrame ? 1536 : 0;
    ASSERT_GT(ours.size(), static_cast<size_t>(2 * (lead + skip + c.minFrames)));
    EXPECT_TRUE(
        std::all_of(ours.begin(), ours.begin() + 2 * lead, [](int16_t s) { return s == 0; }));
    ours.erase(ours.begin(), ours.begin() + 2 * (lead + skip));
    ASSERT_GT(ref.size(), static_cast<size_t>(2 * (c.refFrame + skip)));
    ref.erase(ref.begin(), ref.begin() + 2 * (c.refFrame + skip));
    Alignment at = alignAndCompare(ours, ref, 2, 0);
    EXPECT_GE(at.snrDb, 80.0);
    EXPECT_GE(at.overlapFrames, c.minFrames);
  }
}

TEST(Fixtures, DamagedInputScansWithoutHanging) {
  std::vector<unsigned char> vob;
  ASSERT_TRUE(platform::readWholeFile(fixtureDir() + "dvd-two-ac3.vob", vob));
  Bytes noise(200000);
  uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 16);
  struct Case {
    const char* what;
    Bytes bytes;
    bool found;
  };
  const Case cases[] = {
      {"starts mid-packet", Bytes(vob.begin() + 1000, vob.end()), true},
      {"truncated in the first packet", Bytes(vob.begin(), vob.begin() + 3000), true},
      {"noise", noise, false},
      {"only zero bytes", Bytes(100000, 0), false},
      {"start codes only", Bytes{0, 0, 1, 0, 0, 1, 0, 0, 1}, false},
  };
  LoadedModule null("null");
  for (const auto& c : cases) {
    std::string path = freshTempDir("damaged") + "/film.vob";
    writeFile(path, c.bytes);
    MismStreamList list{};
    EXPECT_EQ(null->getStreams(&list, path.c_str()) == MISM_DONE, c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(list.entries[0].streamId, 0xE0) << c.what;
    } else {
      EXPECT_EQ(list.count, 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace brivane::test
