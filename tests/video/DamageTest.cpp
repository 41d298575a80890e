// SPDX-License-Identifier: GPL-2.0-or-later
// Bad input: streams init refuses, a corrupt slice that costs only itself, reserved frame rates.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/video/VideoFixtures.h"
#include "video/Diagnostics.h"

namespace brivane::test {
namespace {

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = freshTempDir("damage") + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(Damage, InitRefusesStreamsItCannotShow) {
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  std::vector<std::string> diagnostics;
  video::setDiagnosticSink(
      [&](video::DiagStream, const std::string& t) { diagnostics.push_back(t); });
  auto good = readFile(videoFixture("mpeg1.m1v"));
  std::vector<uint8_t> endFirst = {0, 0, 1, 0xB7};
  endFirst.insert(endFirst.end(), good.begin(), good.end());
  std::vector<uint8_t> headerOnly(good.begin(),
                                  good.begin() + 12);  // a sequence header and nothing after
  struct Case {
    const char* what;
    std::string path;
    bool warns;
  } cases[] = {
      {"4:2:2 chroma", videoFixture("mpeg2-422.m2v"), true},
      {"sequence end before any sequence header", writeTemp("end.m2v", endFirst), false},
      {"no sequence header at all", writeTemp("zeros.m2v", std::vector<uint8_t>(5000, 0)), false},
      {"no picture after the sequence header", writeTemp("header.m2v", headerOnly), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink.clear();
    EXPECT_FALSE(openDecoder(c.path));
    ASSERT_EQ(!sink.empty(), c.warns);
    if (c.warns) {
      EXPECT_NE(sink.messages()[0].text.find("4:2:2"), std::string::npos);
    }
  }
  video::setDiagnosticSink(nullptr);
}

TEST(Damage, ACorruptSliceCostsOnlyThatSlice) {
  auto clean = readFile(videoFixture("mpeg2-progressive.m2v"));
  auto cleanFrames = decodeElementaryStream(clean);
  // Garbage in the middle of the first picture's fifth slice (one macroblock row).
  std::vector<uint8_t> bad = clean;
  size_t slice = 0;
  for (size_t i = 0, n = 0; i + 4 < bad.size(); ++i)
    if (!bad[i] && !bad[i + 1] && bad[i + 2] == 1 && bad[i + 3] == 5 && ++n == 1) {
      slice = i;
      break;
    }
  ASSERT_GT(slice, 0u);
  const uint8_t junk[] = {0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00};
  std::copy(std::begin(junk), std::end(junk), bad.begin() + static_cast<long>(slice) + 12);
  std::vector<std::string> diagnostics;
  video::setDiagnosticSink(
      [&](video::DiagStream, const std::string& t) { diagnostics.push_back(t); });
  auto badFrames = decodeElementaryStream(bad);
  video::setDiagnosticSink(nullptr);
  EXPECT_FALSE(diagnostics.empty());
  ASSERT_EQ(badFrames.size(), cleanFrames.size());
  // The first frame shown is that I picture: rows outside macroblock row 4 are untouched.
  const YuvFrame& a = cleanFrames[0];
  const YuvFrame& b = badFrames[0];
  int differingRows = 0;
  for (int y = 0; y < a.height; ++y) {
    bool same = std::equal(a.data.begin() + y * a.width, a.data.begin() + (y + 1) * a.width,
                           b.data.begin() + y * a.width);
    if (y / 16 != 4) {
      EXPECT_TRUE(same) << "row " << y;
    } else if (!same) {
      ++differingRows;
    }
  }
  EXPECT_GT(differingRows, 0);
}

TEST(Damage, ReservedFrameRateFallsBackTo25) {
  auto bytes = readFile(videoFixture("mpeg1.m1v"));
  ASSERT_EQ(bytes[3], 0xB3);
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0xF0) | 0x0F);  // frame_rate_code 15
  std::vector<std::string> diagnostics;
  video::setDiagnosticSink(
      [&](video::DiagStream, const std::string& t) { diagnostics.push_back(t); });
  auto d = openDecoder(writeTemp("rate15.m1v", bytes));
  video::setDiagnosticSink(nullptr);
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->decoder->framePeriodSeconds(), 0.04);
  EXPECT_FALSE(diagnostics.empty());
  FrameBuffer* f = nullptr;
  ASSERT_TRUE(d->decoder->getFrame(f));
  EXPECT_EQ(f->durationTenthMs, 400);
  f->release();
}

// A damaged program stream found by fuzzing: priming a B picture's anchors
// searched forward from the farther anchor onto B pictures again, without
// end, until the stack overflowed. The player's and the steps' decoding of
// it ends, and a seek to its start still finds its first picture.
TEST(Damage, PrimingTheReferencesOfADamagedStreamEnds) {
  video::setDiagnosticSink([](video::DiagStream, const std::string&) {});
  auto d = openDecoder(videoFixture("priming-loop.mpg"));
  ASSERT_TRUE(d);
  FrameBuffer* f = nullptr;
  for (int i = 0; i < 6 && d->decoder->getFrame(f); ++i) f->release();
  const video::PictureStore* p = nullptr;
  d->decoder->stepBack(p);
  d->decoder->stepKeyForward(p);
  d->decoder->stepKeyBack(p);
  d->decoder->stepForward(p);
  for (int64_t at = 0; at < 22947; at += 997) {
    d->decoder->seekPosition(at);
    d->decoder->stepBack(p);
    d->decoder->seekPosition(at);
    d->decoder->stepForward(p);
  }
  d->decoder->seekPosition(0);
  EXPECT_TRUE(d->decoder->stepForward(p));
  video::setDiagnosticSink(nullptr);
}

}  // namespace
}  // namespace brivane::test
