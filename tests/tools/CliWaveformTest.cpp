// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli waveform against the WAV rip of the same range: each point is
// the lowest and highest sample of its run of the ripped file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/rip/RipTestTools.h"
#include "tests/support/MovieEdits.h"
#include "tests/support/ProgramStreamBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/tools/CliProcess.h"

namespace brivane::test {
namespace {

struct Wav {
  uint32_t rateHz = 0;
  std::vector<int16_t> samples;  // interleaved stereo
};

Wav readWav(const std::string& path) {
  const std::vector<unsigned char> b = readFileBytes(path);
  Wav wav;
  if (b.size() < 44) return wav;
  wav.rateHz = le32(b, 24);
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = le32(b, at + 4);
    if (std::memcmp(&b[at], "data", 4) == 0) {
      const size_t bytes = std::min<size_t>(size, b.size() - at - 8) / 4 * 4;
      wav.samples.resize(bytes / 2);
      std::memcpy(wav.samples.data(), &b[at + 8], bytes);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return wav;
}

// [min, max] of both channels over each run of perPoint frames.
std::vector<std::pair<int, int>> outlineOf(const Wav& wav, uint64_t perPoint) {
  std::vector<std::pair<int, int>> points;
  const size_t frames = wav.samples.size() / 2;
  for (size_t first = 0; first < frames; first += perPoint) {
    const auto begin = wav.samples.begin() + 2 * first;
    const auto end = wav.samples.begin() + 2 * std::min<size_t>(frames, first + perPoint);
    const auto [lo, hi] = std::minmax_element(begin, end);
    points.emplace_back(*lo, *hi);
  }
  return points;
}

// The sample movie twice over: the second copy's clock starts again at 0.
std::string joinedDemo() {
  static const std::string path = [] {
    Bytes both = readFileBytes(sourceDir() + "/samples/demo.mpg");
    const Bytes one = both;
    both.insert(both.end(), one.begin(), one.end());
    const std::string p = freshTempDir("waveform") + "/joined-demo.mpg";
    writeBytes(p, both);
    return p;
  }();
  return path;
}

struct Case {
  const char* what;
  std::string movie;
  std::vector<std::string> range;  // options of both commands
  int points;
  double fromSeconds = -1;  // where the range starts on the rip's time line; -1: unchecked
};

TEST(CliWaveform, PointsAreTheOutlineOfTheWavRip) {
  const std::string dvd = fixtureDir() + "dvd-two-ac3.vob";
  const std::string vcd = fixtureDir() + "mpeg1-vcd.mpg";
  const std::vector<Case> cases = {
      {"whole movie across the clock restart, runs of whole bins", joinedDemo(), {}, 40, 0},
      {"seconds across the clock restart",
       joinedDemo(),
       {"--from", "3.5", "--to", "0:11.25"},
       60,
       3.5},
      {"per-mille of the bytes", joinedDemo(), {"--from", "100pm", "--to", "700pm"}, 33},
      {"runs shorter than a bin take a second reading", joinedDemo(), {"--from", "7.9"}, 5000, 7.9},
      {"AC-3 5.1 downmixed, seconds", dvd, {"--audio-track", "2", "--from", "0.5"}, 25},
      {"44.1 kHz, one sample a point", vcd, {"--from", "1", "--to", "1.02"}, 100000},
      {"a DVD title's second sound track",
       fixtureDir() + "dvd/VIDEO_TS/VIDEO_TS.IFO",
       {"--title", "2", "--audio-track", "2", "--from", "0.3"},
       30},
  };
  const std::string dir = freshTempDir("waveform");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> rip = {"rip", c.movie, "--out", dir + "/r", "-y", "-q"};
    rip.insert(rip.end(), c.range.begin(), c.range.end());
    ASSERT_EQ(runCli(rip).exitCode, 0);
    const Wav wav = readWav(dir + "/r0.wav");
    ASSERT_FALSE(wav.samples.empty());

    std::vector<std::string> args = {"waveform", c.movie, "--points", std::to_string(c.points),
                                     "--json"};
    args.insert(args.end(), c.range.begin(), c.range.end());
    const CliRun r = runCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["sampleRate"], wav.rateHz);
    if (c.fromSeconds >= 0) {
      EXPECT_NEAR(j["fromSeconds"].get<double>(), c.fromSeconds, 1e-6);
    }
    const uint64_t perPoint = j["samplesPerPoint"];
    const auto expected = outlineOf(wav, perPoint);
    EXPECT_LE(expected.size(), static_cast<size_t>(c.points));
    ASSERT_EQ(j["points"].size(), expected.size()) << "samplesPerPoint " << perPoint;
    for (size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE("point " + std::to_string(k));
      EXPECT_NEAR(j["points"][k][0].get<int>(), expected[k].first, 1);
      EXPECT_NEAR(j["points"][k][1].get<int>(), expected[k].second, 1);
      if (::testing::Test::HasFailure()) break;
    }
  }
}

// The faults rip refuses, refused with rip's words and exit codes.
TEST(CliWaveform, RefusesAsRipDoes) {
  const std::string mpg = fixtureDir() + "mpeg2-ps.mpg";
  const std::string silent =
      writeMovie("waveform-silent.mpg", withoutSound(readBytes(fixtureDir() + "mpeg2-ps.mpg")));
  struct Refusal {
    std::vector<std::string> args;  // after waveform FILE
    std::string movie;
    int exitCode;
    std::string said;
  };
  const std::vector<Refusal> refusals = {
      {{"--json"}, mpg, 2, "how many points?"},
      {{"--points", "5"}, mpg, 2, "--json or --png OUT.png?"},
      {{"--points", "5", "--json", "--png", "x.png"}, mpg, 2, "--json excludes --png"},
      {{"--points", "5", "--png", "x.png", "--size", "1200"}, mpg, 2, "no size WxH"},
      {{"--points", "5", "--json", "--from", "600pm", "--to", "400pm"}, mpg, 2, "must be before"},
      {{"--points", "5", "--json", "--from", "9"}, mpg, 1, "at or past the end of the movie"},
      {{"--points", "5", "--json"}, mpg + ".missing", 1, "No such file or directory"},
      {{"--points", "5", "--json"}, silent, 1, "has no sound track to rip"},
  };
  for (const Refusal& f : refusals) {
    std::vector<std::string> args = {"waveform", f.movie};
    args.insert(args.end(), f.args.begin(), f.args.end());
    SCOPED_TRACE(args.back());
    const CliRun r = runCli(args);
    EXPECT_EQ(r.exitCode, f.exitCode);
    EXPECT_NE(r.err.find(f.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    if (f.exitCode == 1) {  // the rip of the same movie and range fails alike
      args[0] = "rip";
      args.erase(args.begin() + 2, args.begin() + 5);
      const CliRun rip = runCli(args);
      EXPECT_EQ(rip.exitCode, 1);
      EXPECT_NE(rip.err.find(f.said), std::string::npos) << rip.err;
    }
  }
}

// The picture as a PNG reader sees it: light ground, the outline dark where
// the sound is, as wide as asked.
TEST(CliWaveform, PngShowsTheOutline) {
  const std::string png = freshTempDir("waveform") + "/demo.png";
  const CliRun r = runCli({"waveform", sourceDir() + "/samples/demo.mpg", "--points", "300",
                           "--png", png, "--size", "300x100"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string rgb =
      runCommand("ffmpeg -v error -i " + quoted(png) + " -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(rgb.size(), 300u * 100 * 3);
  auto dark = [&](int x, int y) { return static_cast<uint8_t>(rgb[(y * 300 + x) * 3]) < 0x80; };
  EXPECT_FALSE(dark(150, 0));  // nothing reaches full scale
  EXPECT_TRUE(dark(150, 50));  // the tune plays in the middle of the movie
  EXPECT_TRUE(dark(150, 40));
  EXPECT_TRUE(dark(150, 60));
  // Again without --overwrite: the picture is there already.
  EXPECT_EQ(runCli({"waveform", sourceDir() + "/samples/demo.mpg", "--points", "3", "--png", png})
                .exitCode,
            1);
}

}  // namespace
}  // namespace brivane::test
