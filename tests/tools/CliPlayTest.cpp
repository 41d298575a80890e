// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli play as users and scripts run it: the statistics on stdout,
// where it stops, the sound device it is given, and stop signals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/TestPaths.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/CliProcess.h"
#include "tests/tools/LongMovie.h"

namespace brivane::test {
namespace {

std::string fixture(const std::string& name) { return fixtureDir() + name; }

// How many of the process's open files are path.
int handlesOn(pid_t pid, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  int count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (fs::equivalent(fd.path(), path, error)) ++count;
  return count;
}

// The statistics object: exactly its keys, counts as integers, and the
// pictures split into shown and dropped.
nlohmann::json expectStats(const CliRun& r) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(r.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "stdout is not one JSON object: " << e.what() << "\n" << r.out;
    return j;
  }
  std::set<std::string> keys;
  for (auto& [key, value] : j.items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"pictures", "shown", "dropped", "late", "maxOffsetMs",
                                         "meanOffsetMs", "movieSeconds", "wallSeconds",
                                         "cpuSeconds", "audioUnderruns", "audioBackend"}));
  for (const char* count : {"pictures", "shown", "dropped", "late", "audioUnderruns"})
    EXPECT_TRUE(j[count].is_number_unsigned()) << count << ": " << j[count];
  EXPECT_EQ(j["shown"].get<uint64_t>() + j["dropped"].get<uint64_t>(),
            j["pictures"].get<uint64_t>());
  return j;
}

// Lines for a person go to stderr, each with the program's name in front.
void expectOneVoice(const CliRun& r) {
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("brivane-cli: ", 0), 0u) << line;
}

TEST(CliPlay, PlaysToTheEndOrForTheDurationGiven) {
  // Timings are loose: the machine running the tests is shared and loaded.
  struct Case {
    std::vector<std::string> args;
    uint64_t minPictures, maxPictures;  // the fixtures' counts are ffprobe's
    double minMovieSeconds, maxMovieSeconds;
    const char* why;
  } cases[] = {
      {{fixture("mpeg2-ps.mpg")}, 50, 50, 1.8, 3.0, "to the end: every picture"},
      {{fixture("dvd-two-ac3.vob"), "--audio-track", "2"}, 75, 75, 2.8, 3.8, "a second AC-3 track"},
      {{fixture("vcd.dat")}, 75, 75, 2.8, 3.8, "a Video CD file"},
      {{fixture("dvd/VIDEO_TS/VIDEO_TS.IFO"), "--title", "1"},
       25,
       25,
       1.0,
       2.0,
       "a DVD's first title, not its longest (1.0 s of pictures, 2.4 s)"},
      {{fixture("dvd-two-ac3.vob"), "--duration", "1"}, 8, 40, 0.9, 1.6, "a second of three"},
      {{fixture("dvd-two-ac3.vob"), "--from", "2"}, 5, 40, 0.5, 2.0, "from two seconds of three"},
      {{fixture("mpeg2-ps.mpg"), "--from", "500pm", "--duration", "0:01"},
       3,
       30,
       0.9,
       1.6,
       "a second from the middle of the bytes"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"play", "--audio", "null", "--stats"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line + "(" + c.why + ")");
    CliRun r = runCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    expectOneVoice(r);
    nlohmann::json j = expectStats(r);
    if (j.is_null()) continue;
    EXPECT_GE(j["pictures"].get<uint64_t>(), c.minPictures);
    EXPECT_LE(j["pictures"].get<uint64_t>(), c.maxPictures);
    EXPECT_GE(j["movieSeconds"].get<double>(), c.minMovieSeconds);
    EXPECT_LE(j["movieSeconds"].get<double>(), c.maxMovieSeconds);
    EXPECT_EQ(j["audioBackend"], "null");
    // Paced by the sound device, not decoded as fast as it goes.
    EXPECT_GE(j["wallSeconds"].get<double>(), c.minMovieSeconds - 0.5);
  }
}

TEST(CliPlay, RefusesWhatItCannotPlay) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string stderrHas;
  } cases[] = {
      {{"play"}, 2, "which movie?"},
      {{"play", fixture("mpeg2-ps.mpg"), "--audio", "oss"}, 2, "--audio"},
      {{"play", fixture("mpeg2-ps.mpg"), "--duration", "0"}, 2, "--duration must be more than 0"},
      {{"play", fixture("mpeg2-ps.mpg"), "--duration", "100pm"}, 2, "give it in seconds"},
      {{"play", fixture("mpeg2-ps.mpg"), "--from", "1:75"}, 2, "is not a TIME"},
      {{"play", "/nowhere/missing.vob", "--stats"}, 1, "No such file or directory"},
      {{"play", "/dev/zero"}, 1, "not a regular file"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    CliRun r = runCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, "") << "no statistics of a play that never started";
    EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
    expectOneVoice(r);
  }
}

TEST(CliPlay, AlsaAskedForWithoutASoundCardFails) {
  CliRun r = runCli({"play", fixture("mpeg2-ps.mpg"), "--audio", "alsa", "--stats"});
  if (r.exitCode == 0) GTEST_SKIP() << "ALSA opened a device on this machine: " << r.out;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("No sound device could be opened"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");

  // Left to choose, it plays without sound and says so.
  r = runCli({"play", fixture("mpeg2-ps.mpg"), "--stats", "--duration", "0.5"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("plays without sound"), std::string::npos) << r.err;
  EXPECT_EQ(expectStats(r)["audioBackend"], "null");
}

TEST(CliPlay, StopSignalEndsThePlayWithItsStatistics) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    CliProcess play({"play", longMovie(), "--audio", "null", "--stats"});
    // Opened, the movie is held twice, for its pictures and its sound; the
    // play starts right after. Then it plays for a moment, which the signal
    // cuts short and the statistics count: that pause is part of the case.
    // The movie's first picture is due 0.54 s into its time line, as ffmpeg
    // muxes it, so the moment must be well past that.
    ASSERT_TRUE(
        waitUntil([&] { return handlesOn(play.pid(), longMovie()) >= 2 || !play.running(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(play.running());
    play.signal(signal);
    CliRun r = play.wait();
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    EXPECT_NE(r.err.find("stopped"), std::string::npos) << r.err;
    nlohmann::json j = expectStats(r);
    if (j.is_null()) continue;
    EXPECT_GT(j["pictures"].get<uint64_t>(), 0u);
    EXPECT_LT(j["movieSeconds"].get<double>(), 60.0) << "stopped, not played to the end";
  }
}

}  // namespace
}  // namespace brivane::test
