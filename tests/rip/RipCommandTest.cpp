// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli rip on the fixtures: against ffmpeg's decode, splits, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tests/rip/RipTestTools.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

struct CliResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Runs brivane-cli with its stored settings kept in a fresh folder, so the
// tests never touch the user's.
CliResult runCli(const std::string& args) {
  static const std::string home = test::freshTempDir("cli-home");
  std::string command = "XDG_CONFIG_HOME=" + test::quoted(home + "/config") +
                        " XDG_DATA_HOME=" + test::quoted(home + "/data") + " " +
                        test::quoted(test::binDir() + "/brivane-cli") + " " + args +
                        " 2>&1; echo \"EXIT=$?\"";
  CliResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  ::pclose(p);
  auto at = r.output.rfind("EXIT=");
  if (at != std::string::npos) {
    r.exitCode = std::stoi(r.output.substr(at + 5));
    r.output.erase(at);
  }
  return r;
}

std::string fixture(const std::string& name) { return test::quoted(test::fixtureDir() + name); }

std::vector<int16_t> samplesOf(const std::vector<unsigned char>& bytes, size_t from) {
  std::vector<int16_t> s((bytes.size() - from) / 2);
  std::memcpy(s.data(), bytes.data() + from, s.size() * 2);
  return s;
}

// Signal-to-noise of ours against ref in dB, ref[i] lined up with ours[i + lead].
double snrDb(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref,
             size_t leadSamples) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size() && i + leadSamples < ours.size(); ++i) {
    double d = static_cast<double>(ours[i + leadSamples]) - ref[i];
    signal += static_cast<double>(ref[i]) * ref[i];
    noise += d * d;
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// The whole sound track of a movie, ripped at its own rate, matches ffmpeg's
// decode sample for sample once the silence before its first time stamp is
// skipped, up to and including its last frame; the MP3 rip of it decodes to
// exactly as many samples.
TEST(RipCommand, WholeTrackMatchesFfmpegsDecode) {
  struct Case {
    const char* movie;
    const char* extraArgs;
    const char* ref;
    uint32_t rateHz;
    int64_t firstPts90k;
    bool refIsWholeTrack;
  } cases[] = {
      {"mpeg1-vcd.mpg", "", "ref/mpeg1-vcd.mpg.0xc0.s16le", 44100, 42218, true},
      {"dvd-two-ac3.vob", "", "ref/dvd-two-ac3.vob.0x80.s16le", 48000, 48120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    std::string dir = test::freshTempDir("cli-pcm");
    CliResult wav =
        runCli("rip " + fixture(c.movie) + " --rate source --out " + test::quoted(dir + "/a"));
    ASSERT_EQ(wav.exitCode, 0) << wav.output;
    EXPECT_NE(wav.output.find("Outputs audio to " + dir + "/a0.wav\n"), std::string::npos)
        << wav.output;
    EXPECT_NE(wav.output.find("Rips movie sound finished!"), std::string::npos) << wav.output;
    auto bytes = test::readFileBytes(dir + "/a0.wav");
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(test::le32(bytes, 24), c.rateHz);
    auto ours = samplesOf(bytes, 44);
    auto refBytes = test::readFileBytes(test::fixtureDir() + c.ref);
    auto ref = samplesOf(refBytes, 0);
    // The first frame sits where its time stamp puts it; find it within a
    // few samples of there and compare from it on.
    long lead = std::lround(c.firstPts90k * static_cast<double>(c.rateHz) / 90000.0);
    double best = -1;
    long bestLead = 0;
    for (long l = std::max(0L, lead - 8); l <= lead + 8; ++l) {
      double snr = snrDb(ours, ref, 2 * static_cast<size_t>(l));
      if (snr > best) best = snr, bestLead = l;
    }
    EXPECT_GE(best, 70.0) << "lead " << bestLead;
    if (c.refIsWholeTrack) {
      EXPECT_GE(ours.size(), 2 * bestLead + ref.size()) << "the end of the sound is missing";
    }

    CliResult mp3 = runCli("rip " + fixture(c.movie) + " --format mp3 --rate source --out " +
                           test::quoted(dir + "/a"));
    ASSERT_EQ(mp3.exitCode, 0) << mp3.output;
    auto info = test::probeAudio(dir + "/a0.mp3");
    EXPECT_EQ(info["codec_name"], "mp3");
    EXPECT_EQ(info["sample_rate"], std::to_string(c.rateHz));
    EXPECT_EQ(test::ffmpegFrames(dir + "/a0.mp3"), static_cast<long>(ours.size() / 2));
  }
}

TEST(RipCommand, SplitsAtTheAskedSize) {
  std::string dir = test::freshTempDir("cli-split");
  // 8.5 s at 48000 Hz: 1.6 MB, so a full first file of 44 blocks and the rest.
  CliResult r = runCli("rip " + test::quoted(test::sourceDir() + "/samples/demo.mpg") +
                       " --split-mb 1 --out " + test::quoted(dir + "/s"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto first = test::readFileBytes(dir + "/s0.wav");
  EXPECT_EQ(test::le32(first, 40), 44u * 24576u);
  auto second = test::readFileBytes(dir + "/s1.wav");
  EXPECT_EQ(test::le32(second, 40), second.size() - 44);
  EXPECT_FALSE(std::filesystem::exists(dir + "/s2.wav"));
  EXPECT_NE(r.output.find("brivane-cli: wrote " + dir + "/s0.wav\nbrivane-cli: wrote " + dir +
                          "/s1.wav\n"),
            std::string::npos)
      << r.output;
}

TEST(RipCommand, RefusesWhatItCannotDo) {
  std::string dir = test::freshTempDir("cli-refuse");
  // A movie with pictures and no sound.
  test::runCommand("ffmpeg -nostdin -v error -y -i " + fixture("mpeg1-vcd.mpg") +
                   " -an -c copy -f vob " + test::quoted(dir + "/silent.mpg"));
  ASSERT_TRUE(std::filesystem::exists(dir + "/silent.mpg"));
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  } cases[] = {
      {"rip " + test::quoted(dir + "/silent.mpg") + " --out " + test::quoted(dir + "/x"), 1,
       "no sound track"},
      {"rip " + fixture("mpeg1-vcd.mpg") + " --from 600pm --to 400pm", 2,
       "--from (600pm) must be before --to (400pm)"},
      {"rip " + fixture("mpeg1-vcd.mpg") + " --from 500pm --to 500pm", 2, "must be before"},
      {"rip " + fixture("mpeg1-vcd.mpg") + " --out " + test::quoted(dir + "/none/x"), 1,
       "brivane-cli: Couldn't create output file " + dir +
           "/none/x0.wav, please select output folder afresh! (No such file or directory)"},
      {"rip " + fixture("mpeg1-vcd.mpg") + " --format flac", 2, "--format: flac not in {wav,mp3}"},
      {"rip " + fixture("mpeg1-vcd.mpg") + " --split-mb lots", 2, "--split-mb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CliResult r = runCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("finished"), std::string::npos) << r.output;
  }
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"silent.mpg"});
}

}  // namespace
}  // namespace brivane
