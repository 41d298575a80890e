// SPDX-License-Identifier: GPL-2.0-or-later
// The stages of the PCM chain: pull buffers, the resampler and the compressor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/PullBuffer.h"
#include "audio/RangeCompressor.h"
#include "audio/Resampler.h"

namespace brivane {
namespace {

// A source that gives a fixed list of stereo frames in pieces of a given size,
// then nothing.
class FrameSource : public PcmSource {
 public:
  FrameSource(std::vector<int16_t> samples, size_t pieceFrames)
      : m_samples(std::move(samples)), m_piece(pieceFrames) {}
  size_t produce(uint8_t* destination) override {
    const size_t left = m_samples.size() / 2 - m_at;
    const size_t n = std::min(left, m_piece);
    std::memcpy(destination, m_samples.data() + 2 * m_at, n * 4);
    m_at += n;
    ++calls;
    return n * 4;
  }
  size_t maxProduceBytes() const override { return m_piece * 4; }
  int calls = 0;

 private:
  std::vector<int16_t> m_samples;
  size_t m_piece;
  size_t m_at = 0;
};

std::vector<int16_t> ramp(size_t frames) {
  std::vector<int16_t> s(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<int16_t>(i % 30000);
    s[2 * i + 1] = static_cast<int16_t>(-static_cast<int>(i % 30000));
  }
  return s;
}

TEST(PullBuffer, HandsOutBlocksInOrderAndSilenceOnceDry) {
  const auto input = ramp(10000);
  FrameSource src(input, 3000);   // pieces larger than the threshold
  PullBuffer buf(&src, 1000, 2);  // refills to 2000 bytes
  std::vector<int16_t> got;
  for (int i = 0; i < 30; ++i) {
    const auto* p = reinterpret_cast<const int16_t*>(buf.read(1400));  // 350 frames
    got.insert(got.end(), p, p + 700);
    if (i < 28) {
      EXPECT_EQ(buf.realBytes(), 1400u) << i;
    }
  }
  // 10000 frames = 28 blocks and 200 frames; the rest is silence.
  EXPECT_EQ(buf.realBytes(), 0u);
  EXPECT_TRUE(buf.sourceDry());
  EXPECT_TRUE(std::equal(input.begin(), input.end(), got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + input.size(), got.end(), [](int16_t s) { return s == 0; }));
  // A read larger than the threshold is served whole.
  FrameSource src2(input, 100);
  PullBuffer buf2(&src2, 100, 1);
  const auto* p = reinterpret_cast<const int16_t*>(buf2.read(40000));
  EXPECT_EQ(buf2.realBytes(), 40000u);
  EXPECT_TRUE(std::equal(input.begin(), input.begin() + 20000, p));
}

std::vector<int16_t> resample(const std::vector<int16_t>& input, int fromHz, int toHz) {
  FrameSource src(input, 5000);
  PullBuffer stageA(&src, 256000, 1);
  Resampler r(&stageA, fromHz, toHz);
  std::vector<int16_t> out(r.maxProduceBytes() / 2);
  std::vector<int16_t> all;
  for (;;) {
    const size_t bytes = r.produce(reinterpret_cast<uint8_t*>(out.data()));
    if (bytes == 0) break;
    all.insert(all.end(), out.begin(), out.begin() + bytes / 2);
  }
  return all;
}

TEST(Resampler, RatioOneIsTheIdentity) {
  const auto input = ramp(20000);
  const auto out = resample(input, 48000, 48000);
  ASSERT_GE(out.size(), input.size());
  EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin()));
}

TEST(Resampler, InterpolatesInFixedPoint) {
  // Doubling the rate: every second output lies halfway, rounded half up.
  std::vector<int16_t> input;
  const int16_t left[] = {0, 1, 4, -7, 32767, -32768, 100};
  for (int16_t v : left) {
    input.push_back(v);
    input.push_back(static_cast<int16_t>(-v / 2));
  }
  input.resize(2 * 5000, 0);
  const auto out = resample(input, 22050, 44100);
  const int16_t expect[] = {0, 1, 1, 3, 4, -1, -7, 16380, 32767, 0, -32768, -16334, 100};
  // The right channel (-left / 2) is computed on its own.
  const int16_t expectRight[] = {0, 0, 0, -1, -2, 1, 3, -8190, -16383, 1, 16384, 8167, -50};
  for (size_t i = 0; i < std::size(expect); ++i) {
    EXPECT_EQ(out[2 * i], expect[i]) << i;
    EXPECT_EQ(out[2 * i + 1], expectRight[i]) << i;
  }
}

TEST(Resampler, KeepsTheRateOverManyRounds) {
  struct Case {
    int from, to;
  } cases[] = {{48000, 44100}, {44100, 48000}, {48000, 11025}, {32000, 48000}, {44100, 22050}};
  for (const Case& c : cases) {
    const size_t frames = 5 * c.from;  // 5 s
    std::vector<int16_t> input(2 * frames);
    for (size_t i = 0; i < frames; ++i)
      input[2 * i] = input[2 * i + 1] =
          static_cast<int16_t>(10000 * std::sin(2 * M_PI * 440.0 * i / c.from));
    const auto out = resample(input, c.from, c.to);
    const double expected = frames * static_cast<double>(c.to) / c.from;
    // Output comes in rounds of 4076 input frames: at most one round beyond.
    EXPECT_GE(out.size() / 2.0, expected) << c.from << "->" << c.to;
    EXPECT_LE(out.size() / 2.0, expected + 4076.0 * c.to / c.from + 2) << c.from << "->" << c.to;
    // The tone keeps its level and its pitch, up to the step in whole 1/32768
    // frames (a few parts per million): compare with the curve at that step.
    const double step = std::floor(32768.0 * c.from / c.to + 0.5) / 32768.0;
    double err = 0, sig = 0;
    for (size_t i = 100; i < static_cast<size_t>(expected) - 100; ++i) {
      const double ideal = 10000 * std::sin(2 * M_PI * 440.0 * i * step / c.from);
      err += (out[2 * i] - ideal) * (out[2 * i] - ideal);
      sig += ideal * ideal;
    }
    EXPECT_GT(10 * std::log10(sig / err), 30.0) << c.from << "->" << c.to;
  }
}

TEST(RangeCompressor, BlockLevels) {
  std::vector<int16_t> zero(1000, 0);
  EXPECT_NEAR(RangeCompressor::blockLevel(zero.data(), 500), 10 * std::log10(10.0 / 1073741824.0),
              1e-4);
  EXPECT_NEAR(RangeCompressor::blockLevel(zero.data(), 500), -80.3, 0.01);
  // Full scale on both sides: 0 dB; one side only counts half (integer mean).
  std::vector<int16_t> full(1000);
  for (size_t i = 0; i < full.size(); i += 2) full[i] = full[i + 1] = (i / 2) % 2 ? -32768 : 32767;
  EXPECT_NEAR(RangeCompressor::blockLevel(full.data(), 500), 0.0, 0.001);
  for (size_t i = 1; i < full.size(); i += 2) full[i] = 0;
  EXPECT_NEAR(RangeCompressor::blockLevel(full.data(), 500), -6.02, 0.01);
}

TEST(RangeCompressor, CurvesByLevel) {
  RangeCompressor c;
  struct Case {
    int level;
    float input, output;
  } cases[] = {
      {0, -50.0f, -50.0f},  // the identity up to the last point
      {0, -20.0f, -20.0f},
      {0, -10.0f, -16.666666f},  // flat above it
      {0, 3.0f, 3.0f},           // non-negative levels pass
      {0, -100.0f, -100.0f},
      {49, -50.0f, -1.0f},  // every point at 2 % of its level
      {49, -83.33333f, -1.6666666f},
      {49, -10.0f, -0.33333f},
      {60, -50.0f, -1.0f},       // clamped to 49
      {-3, -50.0f, -50.0f},      // clamped to 0
      {5, -50.0f, -45.0f},       // the reset curve: 10 % off
      {5, -91.666666f, -87.5f},  // halfway between (-100, -100) and the first point
  };
  for (const Case& k : cases) {
    c.setLevel(k.level);
    EXPECT_NEAR(c.target(k.input), k.output, 1e-3) << "level " << k.level << " at " << k.input;
  }
}

TEST(RangeCompressor, GainFollowsTheCurveAndClamps) {
  std::vector<int16_t> input(2 * 500 * 400);
  for (size_t i = 0; i < input.size() / 2; ++i)
    input[2 * i] = input[2 * i + 1] = static_cast<int16_t>(3000 * std::sin(i * 0.05));
  FrameSource src(input, 1000);
  PullBuffer stage(&src, 256000, 1);
  RangeCompressor c;
  c.setSource(&stage);
  // Off: samples pass unchanged and the gain stays.
  std::vector<int16_t> out(1000);
  EXPECT_EQ(c.produce(reinterpret_cast<uint8_t*>(out.data())), 2000u);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin()));
  EXPECT_EQ(c.gain(), 0.0f);
  c.setEnabled(true);
  c.setLevel(49);
  const float level = RangeCompressor::blockLevel(input.data() + 1000, 500);
  c.produce(reinterpret_cast<uint8_t*>(out.data()));
  const float g1 = 0.05f * (c.target(level) - level);
  EXPECT_NEAR(c.gain(), g1, 1e-4);
  const float factor = static_cast<float>(std::pow(10.0, g1 * 0.05));
  for (int i = 0; i < 1000; i += 97)
    EXPECT_EQ(out[i], static_cast<int16_t>(input[1000 + i] * factor)) << i;
  // Many quiet blocks at level 49 raise the gain until samples clamp at 32767.
  for (int b = 0; b < 300; ++b) c.produce(reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_GT(c.gain(), 15.0f);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32767);
}

}  // namespace
}  // namespace brivane
