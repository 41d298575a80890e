// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli on the dvdauthor folder of the fixtures: chapter starts on the
// time line that --from and --split-chapters use, and what it says when a
// disc is encrypted or has several titles.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/TestPaths.h"
#include "tests/tools/CliProcess.h"

namespace brivane::test {
namespace {

namespace fs = std::filesystem;

std::string fixtureIfo() { return fixtureDir() + "dvd/VIDEO_TS/VIDEO_TS.IFO"; }

// The sample bytes of a WAV file the rip wrote: its "data" chunk.
std::string wavSamples(const std::string& path) {
  const std::string wav = fileText(path);
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size =
        static_cast<uint8_t>(wav[at + 4]) | static_cast<uint8_t>(wav[at + 5]) << 8 |
        static_cast<uint8_t>(wav[at + 6]) << 16 | uint32_t{static_cast<uint8_t>(wav[at + 7])} << 24;
    if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

// Title 2 is two cells made by ffmpeg apart, each with its clock from 0 and
// its sound starting 0.535 s after its first pack: the rip lays the second
// cell's sound to follow the first's, so chapter 2 begins 1.75 s into the
// rip, where the IFO says 1.2 s.
TEST(CliDvd, ChapterStartsAreWhereTheChapterFilesBegin) {
  const CliRun info = runCli({"info", "--json", fixtureIfo()});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const auto chapters = nlohmann::json::parse(info.out)["chapters"];
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0]["startSeconds"], 0.0);
  const double second = chapters[1]["startSeconds"].get<double>();
  EXPECT_NEAR(chapters[0]["durationSeconds"].get<double>(), second, 1e-9);

  const std::string dir = freshTempDir("cli-dvd-chapters");
  const CliRun split =
      runCli({"rip", "-q", "--split-chapters", "--out", dir + "/chapter", fixtureIfo()});
  ASSERT_EQ(split.exitCode, 0) << split.err;
  const std::string first = wavSamples(dir + "/chapter0.wav");
  const std::string chapter2 = wavSamples(dir + "/chapter1.wav");
  EXPECT_NEAR(static_cast<double>(first.size()) / 4 / 48000, second, 0.001)
      << "chapter 2 starts where its file of the split begins";

  // The same time typed as --from starts the rip on chapter 2's first sample.
  char from[32];
  std::snprintf(from, sizeof from, "%.6f", second);
  const CliRun ripped = runCli({"rip", "-q", "--from", from, "--out", dir + "/from", fixtureIfo()});
  ASSERT_EQ(ripped.exitCode, 0) << ripped.err;
  EXPECT_TRUE(wavSamples(dir + "/from0.wav") == chapter2)
      << "--from " << from << " gives the chapter's file";

  // The text lists the same start, to the millisecond.
  const CliRun text = runCli({"info", fixtureIfo()});
  const int ms = static_cast<int>(second * 1000 + 0.5);
  char line[64];
  std::snprintf(line, sizeof line, "   2  starts 0:00:%02d.%03d", ms / 1000, ms % 1000);
  EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}

TEST(CliDvd, MessagesNameTheOptionMeantAndKeepTheirPartsApart) {
  // A title set whose packs are marked scrambled: the module's reason comes
  // after the host's text, not run into it.
  const std::string folder = freshTempDir("cli-dvd-scrambled") + "/VIDEO_TS";
  fs::copy(fixtureDir() + "dvd/VIDEO_TS", folder);
  std::string vob = fileText(folder + "/VTS_01_1.VOB");
  for (size_t s = 0; s + 2048 <= vob.size(); s += 2048) {
    const size_t pes = s + 14 + (vob[s + 13] & 7);
    const uint8_t id = static_cast<uint8_t>(vob[pes + 3]);
    if (id == 0xE0 || id == 0xBD) vob[pes + 6] |= 0x30;
  }
  fs::remove(folder + "/VTS_01_1.VOB");
  {
    std::FILE* f = std::fopen((folder + "/VTS_01_1.VOB").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(vob.data(), 1, vob.size(), f), vob.size());
    std::fclose(f);
  }
  const CliRun encrypted = runCli({"info", folder + "/VIDEO_TS.IFO"});
  EXPECT_NE(encrypted.exitCode, 0);
  EXPECT_NE(encrypted.err.find("opening the file: This DVD is encrypted"), std::string::npos)
      << encrypted.err;

  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* hint;  // nullptr: no hint at all
  } cases[] = {
      {"two titles, none chosen", {fixtureIfo()}, "(choose another title with --title N)"},
      {"two titles, one chosen", {"--title", "1", fixtureIfo()}, nullptr},
      {"two sound tracks",
       {fixtureDir() + "two-mpa.mpg"},
       "(choose another sound track with --audio-track N)"},
      {"two sound tracks, one chosen",
       {"--audio-track", "2", fixtureDir() + "two-mpa.mpg"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"info"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = runCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.hint)
      EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err.find("(choose another"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace brivane::test
