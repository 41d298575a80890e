// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli burn, erase and drives as users run them: the image and its
// sheet, the overwrite rule, wrong lines and bad files.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/burner/BurnerTestFiles.h"
#include "tests/support/TestPaths.h"
#include "tests/tools/CliProcess.h"

using namespace brivane::test;
namespace fs = std::filesystem;

TEST(CliBurn, WritesAnImageWhoseSheetNamesTheBinWithoutAFolder) {
  const std::string dir = freshTempDir("cli-burn");
  writeBytes(dir + "/a.wav", wavFile({}, rampStereo(44100 * 5)));
  writeBytes(dir + "/b.wav", wavFile({.rate = 48000}, rampStereo(48000 * 5)));
  // The first run writes into a folder that does not exist yet. It must fail with exit code 1 and
  // the system's error text. The same run is then repeated once the folder exists.
  CliRun r = runCli({"burn", dir + "/a.wav", dir + "/b.wav", "--image", dir + "/out/My disc.cue",
                     "--title", "Movie"});
  EXPECT_EQ(r.exitCode, 1) << "no such folder";
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
  fs::create_directory(dir + "/out");
  r = runCli({"burn", dir + "/a.wav", dir + "/b.wav", "--image", dir + "/out/My disc.cue",
              "--title", "Movie"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string cue = fileText(dir + "/out/My disc.cue");
  // The sheet names the bin by its file name alone, and the second input file becomes TRACK 02.
  EXPECT_NE(cue.find("FILE \"My disc.bin\" BINARY"), std::string::npos) << cue;
  EXPECT_NE(cue.find("TITLE \"Movie\""), std::string::npos) << cue;
  EXPECT_NE(cue.find("TRACK 02 AUDIO"), std::string::npos) << cue;
  EXPECT_TRUE(fs::exists(dir + "/out/My disc.bin"));

  // Without --overwrite an existing image is refused with exit code 1, and the two-track sheet
  // stays. With --overwrite the one-file image replaces it, so TRACK 02 is gone.
  r = runCli({"burn", dir + "/a.wav", "--image", dir + "/out/My disc.cue"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("already exists (use --overwrite"), std::string::npos) << r.err;
  EXPECT_NE(fileText(dir + "/out/My disc.cue").find("TRACK 02"), std::string::npos)
      << "the old image stays";
  r = runCli({"burn", dir + "/a.wav", "--image", dir + "/out/My disc.cue", "--overwrite"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fileText(dir + "/out/My disc.cue").find("TRACK 02"), std::string::npos);
}

TEST(CliBurn, WrongLinesAndBadFilesAreRefusedWithNothingWritten) {
  const std::string dir = freshTempDir("cli-burn");
  writeBytes(dir + "/a.wav", wavFile({}, rampStereo(44100 * 5)));
  // 4000 bytes of 'x' under an .mp3 name: the file is there but is no sound.
  writeBytes(dir + "/fake.mp3", std::vector<uint8_t>(4000, 'x'));
  // In this table, exit code 2 marks a wrong command line, and 1 marks a file or drive that the
  // command line names but cannot be used.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* said;
  } cases[] = {
      {"no target", {"burn", dir + "/a.wav"}, 2, "give --image OUT.cue or --drive DEV"},
      {"both targets",
       {"burn", dir + "/a.wav", "--image", dir + "/x.cue", "--drive", "/dev/sr0"},
       2,
       "excludes"},
      {"simulate an image",
       {"burn", dir + "/a.wav", "--image", dir + "/x.cue", "--simulate"},
       2,
       "apply to --drive only"},
      {"no files", {"burn", "--image", dir + "/x.cue"}, 2, "which files?"},
      {"a file that is not sound",
       {"burn", dir + "/a.wav", dir + "/fake.mp3", "--image", dir + "/x.cue"},
       1,
       "neither a WAV file nor MPEG audio"},
      {"a file that is not there",
       {"burn", dir + "/a.wav", dir + "/gone.wav", "--image", dir + "/x.cue"},
       1,
       "gone.wav: No such file or directory"},
      {"too long for the disc",
       {"burn", dir + "/a.wav", "--image", dir + "/x.cue", "--minutes", "0"},
       2,
       "--minutes"},
      {"a drive that is not there",
       {"burn", dir + "/a.wav", "--drive", dir + "/no-drive"},
       1,
       "There is no CD drive at"},
      {"erase without a drive", {"erase"}, 2, "--drive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CliRun r = runCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const size_t at = r.err.find(c.said);
    EXPECT_NE(at, std::string::npos) << r.err;
    // Searching again from just past the first match checks that the message was given only once.
    EXPECT_EQ(r.err.find(c.said, at + 1), std::string::npos) << "said once\n" << r.err;
    // The image paths are checked after every case. Since a file written by one case would stay,
    // it would also show up in each later case.
    EXPECT_FALSE(fs::exists(dir + "/x.cue"));
    EXPECT_FALSE(fs::exists(dir + "/x.bin"));
  }
}

// Only the exit code is checked, since what is listed depends on the drives of the machine running
// the test.
TEST(CliBurn, DrivesListsNoneHereWithoutFailing) {
  CliRun r = runCli({"drives"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}
