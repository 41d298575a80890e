// SPDX-License-Identifier: GPL-2.0-or-later
// The MPEG audio and AC-3 frame decoders against ffmpeg's decodes of the same streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/Ac3Decoder.h"
#include "audio/CMPEGDec.h"
#include "audio/FrameAssembler.h"
#include "tests/audio/PcmCompare.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

std::string dataPath(const std::string& name) {
  return test::sourceDir() + "/tests/audio/data/" + name;
}

FrameList framesOf(const std::string& name, AudioKind kind) {
  const auto bytes = test::readBytes(dataPath(name));
  FrameAssembler assembler;
  assembler.setKind(kind);
  assembler.reset();
  FrameList frames;
  assembler.feed(bytes.data(), static_cast<int>(bytes.size()), 0, frames);
  return frames;
}

// Decodes every frame of an elementary stream, one after the other.
std::vector<int16_t> decodeAll(const std::string& name, AudioKind kind, int* rejected = nullptr) {
  const FrameList frames = framesOf(name, kind);
  std::vector<int16_t> pcm;
  CMPEGDec mpeg;
  Ac3Decoder ac3;
  EXPECT_TRUE(kind == AudioKind::Mpeg ? mpeg.init() : ac3.init());
  for (const AudioFrame& f : frames) {
    std::vector<int16_t> out(2 * f.samples, 0);
    if (kind == AudioKind::Mpeg)
      mpeg.decodeFrame(out.data(), f.bytes.get(), f.sizeBytes);
    else
      EXPECT_EQ(ac3.decodeFrame(out.data(), f.bytes.get(), f.sizeBytes), 6144);
    pcm.insert(pcm.end(), out.begin(), out.end());
  }
  if (rejected) *rejected = kind == AudioKind::Mpeg ? mpeg.rejectedFrames() : ac3.rejectedFrames();
  return pcm;
}

struct StereoCase {
  const char* stream;
  AudioKind kind;
  long maxShift;  // decoder delays differ between implementations
  double minSnrDb;
};

// Names a failing case by its stream instead of printing its bytes.
void PrintTo(const StereoCase& c, std::ostream* os) { *os << c.stream; }

class StereoDecode : public ::testing::TestWithParam<StereoCase> {};

TEST_P(StereoDecode, MatchesFfmpegDecode) {
  const StereoCase& c = GetParam();
  int rejected = -1;
  const auto ours = decodeAll(c.stream, c.kind, &rejected);
  const auto ref = test::readS16(dataPath(std::string(c.stream) + ".s16"));
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(ref.empty());
  EXPECT_EQ(rejected, 0);
  const auto a = test::alignAndCompare(ours, ref, 2, c.maxShift);
  EXPECT_GE(a.snrDb, c.minSnrDb) << "offset " << a.offsetFrames;
  EXPECT_GT(a.overlapFrames, static_cast<long>(ref.size() / 2) - 2 * c.maxShift - 1200);
}

INSTANTIATE_TEST_SUITE_P(Streams, StereoDecode,
                         ::testing::Values(StereoCase{"stereo-44k.mp2", AudioKind::Mpeg, 0, 80.0},
                                           // ffmpeg and libmpg123 agree to the sample on layer III
                                           // only after the decoder delay, which they handle apart.
                                           StereoCase{"stereo-44k.mp3", AudioKind::Mpeg, 1200,
                                                      80.0},
                                           StereoCase{"stereo-48k.ac3", AudioKind::Ac3, 0, 80.0}),
                         [](const auto& info) {
                           std::string n = info.param.stream;
                           for (char& ch : n)
                             if (ch == '-' || ch == '.') ch = '_';
                           return n;
                         });

// Single-channel sources come out with the same sample in both channels.
TEST(FrameDecoder, MonoIsDuplicatedToBothChannels) {
  for (auto [stream, kind] :
       {std::pair{"mono-32k.mp2", AudioKind::Mpeg}, std::pair{"mono-48k.ac3", AudioKind::Ac3}}) {
    SCOPED_TRACE(stream);
    const auto ours = decodeAll(stream, kind);
    const auto ref = test::readS16(dataPath(std::string(stream) + ".s16"));
    ASSERT_GE(ours.size(), ref.size() * 2);
    std::vector<int16_t> left(ours.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_EQ(ours[2 * i], ours[2 * i + 1]) << "frame " << i;
      left[i] = ours[2 * i];
    }
    EXPECT_GE(test::alignAndCompare(left, ref, 1, 0).snrDb, 80.0);
  }
}

// A 5.1 downmix follows liba52's matrix, not ffmpeg's, so only the levels of
// the two sides are compared.
TEST(FrameDecoder, SurroundDownmixKeepsTheLevelOfEachSide) {
  const auto ours = decodeAll("surround-48k.ac3", AudioKind::Ac3);
  const auto ref = test::readS16(dataPath("surround-48k.ac3.s16"));
  for (int ch = 0; ch < 2; ++ch) {
    const double a = test::channelLevelDb(ours, 2, ch, 1536);
    const double b = test::channelLevelDb(ref, 2, ch, 1536);
    EXPECT_NEAR(a, b, 3.0) << "channel " << ch;
    EXPECT_GT(a, -30.0);
  }
}

TEST(FrameDecoder, Ac3SamplesSaturate) {
  const float step = 1.0f / 32768;
  struct Case {
    float biased;
    int16_t sample;
  } cases[] = {{384.0f, 0},
               {384.0f + step, 1},
               {384.0f - step, -1},
               {384.5f, 16384},
               {385.0f - step, 32767},
               {385.0f, 32767},
               {500.0f, 32767},
               {1e30f, 32767},
               {383.0f, -32768},
               {383.0f - 0.001f, -32768},
               {0.0f, -32768},
               {-1000.0f, -32768}};
  for (const Case& c : cases) EXPECT_EQ(Ac3Decoder::toSample(c.biased), c.sample) << c.biased;
}

TEST(FrameDecoder, DamagedAc3FrameIsExactlyOneFrameOfSilence) {
  FrameList frames = framesOf("stereo-48k.ac3", AudioKind::Ac3);
  ASSERT_GE(frames.size(), 3u);
  Ac3Decoder dec;
  ASSERT_TRUE(dec.init());
  std::vector<int16_t> out(3072, 0x5555);
  const AudioFrame& f = *std::next(frames.begin());
  // A flipped bit in the audio data (checksum) and in the header (sample
  // rate code 3) each give exactly 6144 zero bytes.
  for (int at : {f.sizeBytes / 2, 4}) {
    std::vector<uint8_t> bad(f.bytes.get(), f.bytes.get() + f.sizeBytes + 8);
    bad[at] ^= at == 4 ? 0xC0 : 0x10;
    std::fill(out.begin(), out.end(), 0x5555);
    EXPECT_EQ(dec.decodeFrame(out.data(), bad.data(), f.sizeBytes), 6144);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  }
  EXPECT_EQ(dec.rejectedFrames(), 2);
  // The decoder is still usable afterwards.
  dec.decodeFrame(out.data(), f.bytes.get(), f.sizeBytes);
  EXPECT_FALSE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST(FrameDecoder, RejectedMpegFramesReportFailureAndDoNotPoisonTheNext) {
  FrameList frames = framesOf("stereo-44k.mp2", AudioKind::Mpeg);
  ASSERT_GE(frames.size(), 4u);
  CMPEGDec dec;
  ASSERT_TRUE(dec.init());
  auto it = frames.begin();
  std::vector<int16_t> out(2304);
  EXPECT_TRUE(dec.decodeFrame(out.data(), it->bytes.get(), it->sizeBytes));
  ++it;
  // Cut short, a frame is rejected; a frame whose header names MPEG 2.5 too.
  EXPECT_FALSE(dec.decodeFrame(out.data(), it->bytes.get(), it->sizeBytes / 3));
  std::vector<uint8_t> bad(it->bytes.get(), it->bytes.get() + it->sizeBytes);
  bad[1] &= ~0x18;
  EXPECT_FALSE(dec.decodeFrame(out.data(), bad.data(), it->sizeBytes));
  EXPECT_FALSE(dec.decodeFrame(out.data(), bad.data(), 2));
  ++it;
  EXPECT_TRUE(dec.decodeFrame(out.data(), it->bytes.get(), it->sizeBytes));
  EXPECT_EQ(dec.rejectedFrames(), 3);
}

}  // namespace
}  // namespace brivane
