// SPDX-License-Identifier: GPL-2.0-or-later
// Both modules and the engine's open on the committed media fixtures; the
// streams expected are those ffprobe lists for each file.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Engine.h"
#include "platform/Files.h"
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
std::ostream& operator<<(std::ostream& o, const Ids& i) { return o << std::hex << int(i.id) << "/" << int(i.sub); }

std::vector<Ids> idsOf(const MismStreamList& list) {
  std::vector<Ids> out;
  for (int32_t i = 0; i < list.count; ++i) out.push_back({list.entries[i].streamId, list.entries[i].subStreamId});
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
  for (uint32_t n; (n = vcd->read(h, buf.data(), 3001)) > 0;) got.insert(got.end(), buf.begin(), buf.begin() + n);
  EXPECT_TRUE(got == ps);
  vcd->close(h);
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
