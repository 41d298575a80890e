// SPDX-License-Identifier: GPL-2.0-or-later
// libburn as far as a machine without a burner goes: the scan finds nothing
// and says nothing is wrong; a burn to libburn's file pseudo-drive runs the
// whole way to the drive, which refuses audio, and its words reach the user.
#include <gtest/gtest.h>

#include <filesystem>

#include "burner/Drives.h"
#include "tests/burner/BurnerTestFiles.h"
#include "tests/support/TestPaths.h"

using namespace brivane::burner;
using namespace brivane::test;

TEST(Drives, ScanWithoutABurnerFindsNoneWithoutError) {
  DriveScan scan = scanDrives();
  EXPECT_TRUE(scan.ok) << scan.error;
  for (const DriveInfo& d : scan.drives) EXPECT_FALSE(d.address.empty());
}

TEST(Drives, BurnToAFileDriveDecodesThenGivesTheDrivesRefusal) {
  const std::string dir = freshTempDir("drives");
  writeBytes(dir + "/song.wav", wavFile({}, rampStereo(44100 * 5)));
  DriveBurnRequest request;
  request.files = {{dir + "/song.wav", ""}};
  request.address = "stdio:" + dir + "/disc.img";
  request.discTitle = "Title";
  request.tempFolder = dir;
  int decoded = 0;
  DiscProgress progress;
  progress.fileDone = [&](const std::string&, const std::string& error) {
    if (error.empty()) ++decoded;
  };
  JobResult r = burnToDrive(request, progress);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(decoded, 1);
  EXPECT_NE(r.message.find("The drive refuses this disc: audio track prohibited"),
            std::string::npos)
      << r.message;
  // The scratch file had no name: only the input is left.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename(), "song.wav");
}

TEST(Drives, MissingDrivesAreNamed) {
  DriveBurnRequest request;
  request.address = "/dev/no-such-burner";
  JobResult burn = burnToDrive(request, {});
  EXPECT_FALSE(burn.ok);
  EXPECT_NE(burn.message.find("/dev/no-such-burner"), std::string::npos) << burn.message;
  JobResult erase = eraseDisc("/dev/no-such-burner", false, {});
  EXPECT_FALSE(erase.ok);
  EXPECT_NE(erase.message.find("/dev/no-such-burner"), std::string::npos) << erase.message;
}
