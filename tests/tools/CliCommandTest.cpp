// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli as users run it: exit codes, which stream carries text, what is
// on disk afterwards, and what every way of stopping it leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "BrivaneVersion.h"
#include "tests/rip/RipTestTools.h"
#include "tests/support/Printed.h"
#include "tests/support/TestPaths.h"
#include "tests/tools/CliProcess.h"
#include "tests/tools/LongMovie.h"

namespace brivane::test {
namespace {

namespace fs = std::filesystem;

std::string demo() { return sourceDir() + "/samples/demo.mpg"; }
std::string fixture(const std::string& name) { return fixtureDir() + name; }

// Every file in dir with its content (a digest past 64 bytes, so that a
// failure prints no megabytes), for before/after comparisons.
std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (auto& e : fs::directory_iterator(dir)) {
    std::string content =
        e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : fileText(e.path());
    if (content.size() > 64)
      content = std::to_string(content.size()) + " bytes, hash " +
                std::to_string(std::hash<std::string>{}(content));
    files[e.path().filename()] = content;
  }
  return files;
}

// A WAV whose header counts exactly the samples in the file, as ffprobe reads it.
void expectCompleteWav(const std::string& path) {
  SCOPED_TRACE(path);
  auto b = readFileBytes(path);
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(le32(b, 40), b.size() - 44);
  EXPECT_EQ(le32(b, 24), 48000u);
  auto info = probeAudio(path);
  EXPECT_EQ(info["sample_rate"], "48000");
  EXPECT_NEAR(std::stod(info["duration"]), (b.size() - 44) / 192000.0, 0.001);
}

// Lines for a person go to stderr, each with the program's name in front.
void expectOneVoice(const CliRun& r) {
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("brivane-cli: ", 0), 0u) << line;
}

TEST(CliCommand, CommandLines) {
  std::string dir = freshTempDir("cli-lines");
  fs::copy_file(demo(), dir + "/-dash.mpg");
  ::mkfifo((dir + "/fifo").c_str(), 0600);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string stdoutHas;  // empty: stdout stays empty
    std::string stderrHas;  // empty: stderr stays empty
  } cases[] = {
      {{"--version"},
       0,
       std::string("brivane-cli ") + kProgramVersion + "\n",
       ""},                                       // the one version
      {{"rip", "--help"}, 0, "--overwrite", ""},  // every command has its own help
      {{"info", "--help"}, 0, "--json", ""},
      {{"extract", "--help"}, 0, "PCMFILE", ""},
      {{"frames", "--help"}, 0, "--count", ""},
      {{}, 2, "", "Usage: brivane-cli"},  // the usage, where errors go
      {{"nope"}, 2, "", "unknown command 'nope'"},
      {{"rip", demo(), "--out", "a", "--out", "b"}, 2, "", "--out"},  // said twice
      {{"rip", "-q", "-q", demo()}, 2, "", "--quiet"},
      {{"rip", demo(), "--mp3-mode", "mono"}, 2, "", "--mp3-mode applies to --format mp3 only"},
      {{"rip", demo(), "--format", "mp3", "--bitrate", "128", "--vbr-quality", "2"},
       2,
       "",
       "--bitrate excludes --vbr-quality"},
      {{"rip", demo(), "--to", "10pm", "--duration", "5pm"}, 2, "", "--to excludes --duration"},
      {{"rip", demo(), "--format", "flac"}, 2, "", "--format"},
      {{"rip", demo(), "--from", "600pm", "--to", "400pm"}, 2, "", "must be before --to"},
      {{"rip", demo(), "--from", "1:75"}, 2, "", "is not a TIME"},
      {{"rip", demo(), "--split-mb", "lots"}, 2, "", "--split-mb"},
      {{"rip", demo(), "--out", "-", "--split-mb", "1"}, 2, "", "cannot split the standard output"},
      {{"rip", demo(), demo()}, 2, "", "would write the same files"},
      {{"info", fixture("mpeg2-ps.mpg"), "--audio-track", "9"}, 1, "", "is not an audio track"},
      {{"info", "/dev/zero"}, 1, "", "not a regular file"},   // would never end
      {{"rip", dir + "/fifo"}, 1, "", "not a regular file"},  // would block in the open
      {{"rip", dir + "/missing.vob"}, 1, "", "No such file or directory"},
      {{"rip", dir + "/none/x.vob"}, 1, "", "No such file or directory"},
      // quiet hides information, never why nothing could be done
      {{"rip", fixture("mpeg1.m1v"), "-q"}, 1, "", "No appropriate plugin can open this file"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    CliRun r = runCli(c.args, inFolder(dir));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_TRUE(printedAsExpected(r.out, c.stdoutHas)) << "stdout";
    EXPECT_TRUE(printedAsExpected(r.err, c.stderrHas)) << "stderr";
    if (!c.args.empty()) expectOneVoice(r);
  }
  // Nothing was written by any of them.
  fs::remove(dir + "/fifo");  // reading it for the listing would block
  EXPECT_EQ(filesIn(dir).size(), 1u);

  // Case-blind words, --opt=value, and "--" before a name that looks like an
  // option; the files are named after the movie, in the current folder.
  CliRun r =
      runCli({"rip", "--format=WAV", "--rate", "Source", "-q", "--", "-dash.mpg"}, inFolder(dir));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "brivane-cli: wrote -dash0.wav\n");  // quiet: the summary alone
  expectCompleteWav(dir + "/-dash0.wav");
}

TEST(CliCommand, ProgressReachesTheEnd) {
  std::string dir = freshTempDir("cli-progress");
  CliRun r = runCli({"rip", demo(), "--out", dir + "/p"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  expectOneVoice(r);
  EXPECT_NE(r.err.find("100%  elapsed 0:00:0"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("remaining 0:00:00"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Outputs audio to " + dir + "/p0.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("wrote " + dir + "/p0.wav\n"), std::string::npos) << r.err;
}

// Existing files are never replaced without consent, never through a link,
// and a replacement happens only once the new file is complete.
TEST(CliCommand, ExistingFiles) {
  const std::string old = "an older file of the user's";
  struct Case {
    const char* what;
    std::map<std::string, std::string> before;  // "-> target" makes a link
    std::vector<std::string> extraArgs;
    int exitCode;
    std::vector<std::string> after;  // names present afterwards
    std::vector<std::string> untouched;
  } cases[] = {
      {"refused without consent", {{"song0.wav", old}}, {}, 1, {"song0.wav"}, {"song0.wav"}},
      {"any number counts", {{"song7.wav", old}}, {}, 1, {"song7.wav"}, {"song7.wav"}},
      {"other extensions do not",
       {{"song0.mp3", old}},
       {},
       0,
       {"song0.mp3", "song0.wav"},
       {"song0.mp3"}},
      {"a link is refused too",
       {{"target", old}, {"song0.wav", "-> target"}},
       {},
       1,
       {"song0.wav", "target"},
       {"song0.wav", "target"}},
      {"-y replaces the link, never its target",
       {{"target", old}, {"song0.wav", "-> target"}},
       {"-y"},
       0,
       {"song0.wav", "target"},
       {"target"}},
      {"--overwrite removes what is left of an earlier split",
       {{"song0.wav", old}, {"song1.wav", old}, {"song5.wav", old}, {"song01.wav", old}},
       {"--overwrite"},
       0,
       {"song0.wav", "song01.wav"},
       {"song01.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = freshTempDir("cli-exist");
    for (const auto& [name, content] : c.before) {
      if (content.rfind("-> ", 0) == 0) {
        fs::create_symlink(content.substr(3), dir + "/" + name);
      } else {
        std::ofstream(dir + "/" + name) << content;
      }
    }
    auto before = filesIn(dir);
    std::vector<std::string> args = {"rip", demo(), "--out", dir + "/song", "-q"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    CliRun r = runCli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 1) {
      EXPECT_EQ(r.err, "brivane-cli: " + dir + "/" + c.after[0] +
                           " already exists (use --overwrite or -y to replace it)\n");
    }
    auto after = filesIn(dir);
    std::vector<std::string> names;
    for (const auto& [name, content] : after) names.push_back(name);
    EXPECT_EQ(names, c.after);
    for (const auto& name : c.untouched) EXPECT_EQ(after[name], before[name]) << name;
    if (c.exitCode == 0) {
      EXPECT_FALSE(fs::is_symlink(dir + "/song0.wav"));
      expectCompleteWav(dir + "/song0.wav");
    }
  }
}

TEST(CliCommand, ExtractAndFramesKeepTheSameRule) {
  std::string dir = freshTempDir("cli-exist-other");
  for (const char* command : {"extract", "frames"}) {
    SCOPED_TRACE(command);
    // frames with one fixed iDCT, so that two runs give the same bytes.
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {command, fixture("mpeg1-vcd.mpg")});
      if (std::string(command) == "frames") args.insert(args.end(), {"--idct", "0"});
      return runCli(args);
    };
    std::string out = dir + "/" + command + ".raw";
    std::ofstream(out) << "old";
    CliRun r = run({"--out", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_EQ(fileText(out), "old");
    r = run({"--out", out, "-y"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(fileText(out).size(), 1000u);
    // A device is written as given, without asking.
    r = run({"--out", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // "-" is the standard output.
    r = run({"--out", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == fileText(out)) << r.out.size() << " bytes on stdout";
    // A full device fails the command with the system's reason.
    r = run({"--out", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  }
}

// Ctrl-C, SIGTERM and SIGHUP cancel: the files before the current one stay
// and are complete, the current one goes, and the exit code names the signal.
TEST(CliCommand, StopSignalsLeaveCompleteFiles) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::string dir = freshTempDir("cli-signal");
    CliProcess p({"rip", longMovie(), "--split-mb", "2", "--out", dir + "/s", "-q"});
    ASSERT_TRUE(p.waitForFile(dir + "/s2.wav", 1)) << "the rip ended before the signal";
    p.signal(signal);
    CliRun r = p.wait();
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    EXPECT_NE(r.err.find("stopped"), std::string::npos) << r.err;
    auto files = filesIn(dir);
    ASSERT_GE(files.size(), 2u);
    for (size_t n = 0; n < files.size(); ++n) {
      // Numbered without gaps, no leftovers.
      std::string name = "s" + std::to_string(n) + ".wav";
      ASSERT_TRUE(files.count(name)) << name;
      expectCompleteWav(dir + "/" + name);
      EXPECT_NE(r.err.find("wrote " + dir + "/" + name + "\n"), std::string::npos) << r.err;
    }
  }
}

// Killed outright, a rip leaves a file that plays up to at most its last second.
TEST(CliCommand, KilledRipLeavesAPlayableFile) {
  std::string dir = freshTempDir("cli-kill");
  CliProcess p({"rip", longMovie(), "--out", dir + "/k", "-q"});
  ASSERT_TRUE(p.waitForFile(dir + "/k0.wav", 3 * 192000)) << "the rip ended before the kill";
  p.signal(SIGKILL);
  EXPECT_EQ(p.wait().exitCode, 128 + SIGKILL);
  auto b = readFileBytes(dir + "/k0.wav");
  ASSERT_GT(b.size(), 44u + 192000);
  const uint32_t counted = le32(b, 40);
  EXPECT_LE(counted, b.size() - 44);
  EXPECT_GE(counted + 192000, b.size() - 44) << "more than a second is not counted";
  EXPECT_EQ(le32(b, 4), counted + 36);
  auto info = probeAudio(dir + "/k0.wav");
  EXPECT_EQ(info["sample_rate"], "48000");
  EXPECT_NEAR(std::stod(info["duration"]), counted / 192000.0, 0.001);
}

// Stopped while it replaces a file, a rip leaves the old file as it was and
// no temporary file behind.
TEST(CliCommand, StoppedReplacementKeepsTheOldFile) {
  std::string dir = freshTempDir("cli-replace-stop");
  std::ofstream(dir + "/r0.wav") << "old";
  CliProcess p({"rip", longMovie(), "--out", dir + "/r", "-y", "-q"});
  bool seen = false;
  waitUntil([&] {
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".part-") != std::string::npos &&
          fs::file_size(e) > 192000)
        seen = true;
    return seen || !p.running();
  });
  ASSERT_TRUE(seen) << "the rip ended before the signal";
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait().exitCode, 128 + SIGTERM);
  EXPECT_EQ(filesIn(dir), (std::map<std::string, std::string>{{"r0.wav", "old"}}));
}

// A closed standard output is a failed write, reported, not a silent death.
TEST(CliCommand, ClosedStdoutFailsTheRip) {
  std::string dir = freshTempDir("cli-pipe");
  std::string err = dir + "/err", status = dir + "/status";
  runCommand("{ XDG_CONFIG_HOME=" + brivane::test::quoted(dir + "/c") + " " +
             brivane::test::quoted(binDir() + "/brivane-cli") + " rip " +
             brivane::test::quoted(longMovie()) + " --out - -q 2>" + brivane::test::quoted(err) +
             "; echo $? >" + brivane::test::quoted(status) + "; } | head -c 1000 >/dev/null");
  EXPECT_EQ(fileText(status), "1\n");
  EXPECT_NE(fileText(err).find("writing the standard output failed (Broken pipe)"),
            std::string::npos)
      << fileText(err);
  // Read to the end, the stream is a WAV of unknown length that readers take.
  CliRun r = runCli({"rip", demo(), "--out", "-", "-q"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string wav = dir + "/stream.wav";
  std::ofstream(wav, std::ios::binary) << r.out;
  auto b = readFileBytes(wav);
  EXPECT_EQ(le32(b, 4), 0xFFFFFFFFu);
  EXPECT_EQ(le32(b, 40), 0xFFFFFFFFu);
  auto whole = runCli({"rip", demo(), "--out", dir + "/file", "-q"});
  auto file = readFileBytes(dir + "/file0.wav");
  EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), file.begin() + 44, file.end()));
}

// A full disk stops the job with the reason, and the file is called cut
// short, never "wrote".
TEST(CliCommand, FullDiskSaysTheFileWasCutShort) {
  std::string dir = freshTempDir("cli-full");
  CliRun r = runCli({"rip", demo(), "--out", dir + "/f", "-q"}, withFileSizeLimit(500000));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(dir + "/f0.wav was cut short"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("wrote"), std::string::npos) << r.err;
  expectCompleteWav(dir + "/f0.wav");
  // Failing while replacing, the old file stays.
  std::ofstream(dir + "/g0.wav") << "old";
  r = runCli({"rip", demo(), "--out", dir + "/g", "-q", "-y"}, withFileSizeLimit(500000));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(fileText(dir + "/g0.wav"), "old");
  EXPECT_NE(r.err.find("was left as it was"), std::string::npos) << r.err;
}

TEST(CliCommand, UnusableSettingsFolderStillRips) {
  std::string dir = freshTempDir("cli-home-ro");
  CliRun r = runCli({"rip", demo(), "--out", dir + "/h", "-q"},
                    withEnvironment({"HOME=/dev/null/home", "XDG_CONFIG_HOME=/dev/null/config",
                                     "XDG_DATA_HOME=/dev/null/data"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // one warning, one summary
  EXPECT_NE(r.err.find("warning: the stored settings cannot be used"), std::string::npos) << r.err;
  expectCompleteWav(dir + "/h0.wav");
}

TEST(CliCommand, SeveralInputs) {
  std::string dir = freshTempDir("cli-several");
  CliRun r =
      runCli({"rip", demo(), dir + "/missing.mpg", fixture("mpeg1-vcd.mpg"), "--out", dir, "-q"});
  EXPECT_EQ(r.exitCode, 1);  // one of them failed
  EXPECT_NE(r.err.find("1 of 3 movies could not be ripped: " + dir + "/missing.mpg"),
            std::string::npos)
      << r.err;
  expectOneVoice(r);
  EXPECT_EQ(filesIn(dir).size(), 2u);
  expectCompleteWav(dir + "/demo0.wav");
  auto vcd = readFileBytes(dir + "/mpeg1-vcd0.wav");
  EXPECT_EQ(le32(vcd, 24), 44100u);  // each at its own rate
}

TEST(CliCommand, InfoJsonGivesEachSoundStreamsFactsAndAFailuresReason) {
  CliRun r = runCli({"info", fixture("dvd-two-ac3.vob"), "--json", "--audio-track", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["file"], fixture("dvd-two-ac3.vob"));
  EXPECT_EQ(j["module"], "MPEG Program Stream NULL MISM");
  EXPECT_EQ(j["length"], 880640);
  EXPECT_EQ(j["selectedAudio"], 2);
  ASSERT_EQ(j["streams"].size(), 3u);
  EXPECT_EQ(j["streams"][0]["name"], "MPEG Video 0xE0");  // no trailing blanks
  EXPECT_FALSE(j["streams"][0].contains("codec"));
  struct Expected {
    int index, subStreamId, channels;
    const char* layout;
    int bitRate;
  } sound[] = {{1, 0x80, 2, "2.0", 192000}, {2, 0x81, 6, "5.1", 384000}};  // as ffprobe reads them
  for (const auto& e : sound) {
    SCOPED_TRACE(e.index);
    const auto& s = j["streams"][e.index];
    EXPECT_EQ(s["index"], e.index);
    EXPECT_EQ(s["streamId"], 0xBD);
    EXPECT_EQ(s["subStreamId"], e.subStreamId);
    EXPECT_EQ(s["codec"], "ac3");
    EXPECT_EQ(s["channels"], e.channels);
    EXPECT_EQ(s["channelLayout"], e.layout);
    EXPECT_EQ(s["sampleRate"], 48000);
    EXPECT_EQ(s["bitRate"], e.bitRate);
  }
  // A failure is JSON too, on stdout, with the reason.
  r = runCli({"info", fixture("mpeg1.m1v"), "--json"});
  EXPECT_EQ(r.exitCode, 1);
  auto failure = nlohmann::json::parse(r.out);
  EXPECT_EQ(failure["file"], fixture("mpeg1.m1v"));
  EXPECT_NE(failure["error"].get<std::string>().find("No appropriate plugin"), std::string::npos);
}

// Per-mille ranges are the slider's: whole per-mille of the movie's bytes.
// Seconds are on the time line of the whole-movie rip: the rip of a range
// starts at its sample there, within one audio frame.
TEST(CliCommand, TimeRanges) {
  std::string dir = freshTempDir("cli-range");
  auto rip = [&](const std::string& name, std::vector<std::string> range) {
    std::vector<std::string> args = {"rip", demo(), "--out", dir + "/" + name, "-q"};
    args.insert(args.end(), range.begin(), range.end());
    CliRun r = runCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readFileBytes(dir + "/" + name + "0.wav");
  };
  auto whole = rip("whole", {});
  EXPECT_EQ(rip("all", {"--from", "0pm", "--to", "1000pm"}), whole);
  EXPECT_EQ(rip("past", {"--to", "1000pm"}), whole);
  EXPECT_EQ(rip("late", {"--to", "9:00"}), whole);  // a --to past the end is the end
  auto half = rip("half", {"--to", "500pm"});
  EXPECT_EQ(rip("duration", {"--duration", "500pm"}), half);
  EXPECT_LT(half.size(), whole.size());  // half the bytes, not half the time

  const size_t frame = 1152 * 4, second = 48000 * 4;
  struct Case {
    std::vector<std::string> range;
    double fromSeconds;
  } cases[] = {
      {{"--from", "2", "--to", "5"}, 2},
      {{"--from", "0:01.5", "--duration", "0:06"}, 1.5},
      {{"--from", "3", "--to", "1000pm"}, 3},  // forms mixed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range[1]);
    auto part = rip("part", c.range);
    fs::remove(dir + "/part0.wav");
    // The rip may begin with the silence before its first whole frame. A
    // decoder starting afresh needs a frame to settle, so 20 ms of its sound
    // two frames after the first are found in the whole rip, which places
    // the range's first sample.
    size_t sound = 44;
    while (sound + 4 < part.size() && std::all_of(part.begin() + sound, part.begin() + sound + 4,
                                                  [](unsigned char b) { return b == 0; }))
      sound += 4;
    sound += 2 * frame;
    ASSERT_LE(sound + second / 50, part.size());
    auto at = std::search(whole.begin() + 44, whole.end(), part.begin() + sound,
                          part.begin() + sound + second / 50);
    ASSERT_NE(at, whole.end());
    const double startSeconds =
        (static_cast<double>(at - whole.begin()) - static_cast<double>(sound)) / second;
    // A pack's worth of time and the partial frame the rip cannot decode:
    // within two frames.
    EXPECT_NEAR(startSeconds, c.fromSeconds, 2.0 * frame / second);
  }

  // info's duration is that of the whole-movie rip.
  CliRun r = runCli({"info", demo(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_NEAR(j["durationSeconds"].get<double>(), (whole.size() - 44) / double(second),
              1152 / 48000.0);
}

}  // namespace
}  // namespace brivane::test
