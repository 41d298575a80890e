// SPDX-License-Identifier: GPL-2.0-or-later
// Open Media: which mounts are offered, and which file of a disc is opened,
// on folders laid out like discs in either case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/InputPluginHost.h"
#include "engine/OpenMedia.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

// Makes the files (and their folders) under root; a name ending in '/' is a folder.
std::string layOut(const std::string& root, std::initializer_list<const char*> names) {
  fs::create_directories(root);
  for (std::string name : names) {
    fs::path path = fs::path(root) / name;
    if (name.back() == '/') {
      fs::create_directories(path);
    } else {
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "x";
    }
  }
  return root;
}

TEST(OpenMedia, DiscsFromTheMountTable) {
  std::string dir = test::freshTempDir("discs");
  std::string cd = layOut(dir + "/My Disc", {});  // an optical disc, whatever it holds
  std::string loop = layOut(dir + "/iso", {"video_ts/vts_01_0.ifo"});
  std::string usb = layOut(dir + "/usb", {"MPEGAV/AVSEQ01.DAT"});
  std::string svcd = layOut(dir + "/svcd", {"Mpeg2/avseq01.mpg"});
  std::string plain = layOut(dir + "/plain", {"music/a.wav"});
  std::string hidden = layOut(dir + "/hidden", {"VIDEO_TS/"});
  std::string share = layOut(dir + "/share", {"VIDEO_TS/"});
  std::string dataDrive = layOut(dir + "/data", {});
  std::string table = dir + "/mounts";
  std::ofstream(table) << "proc /proc proc rw 0 0\n"
                       << "/dev/sr0 " << dir << "/My\\040Disc iso9660 ro 0 0\n"
                       << "/dev/loop3 " << loop << " udf ro 0 0\n"
                       << "/dev/sdb1 " << usb << " vfat rw 0 0\n"
                       << "/dev/sdb2 " << svcd << " vfat rw 0 0\n"
                       << "/dev/sda1 " << plain << " ext4 rw 0 0\n"
                       << "/dev/sr1 " << hidden << " iso9660 ro 0 0\n"
                       << "/dev/sda2 " << hidden << " ext4 rw 0 0\n"     // hides the disc
                       << "server:/x " << share << " nfs4 rw 0 0\n"      // never looked into
                       << "/dev/sr2 " << dataDrive << " ext4 rw 0 0\n";  // not a disc's file system
  std::vector<MovieDisc> discs = findMovieDiscs(table);
  struct Expect {
    std::string mountPoint, device;
    bool optical;
  } expected[] = {
      {cd, "/dev/sr0", true},     {loop, "/dev/loop3", false},  {usb, "/dev/sdb1", false},
      {svcd, "/dev/sdb2", false}, {hidden, "/dev/sda2", false},
  };
  ASSERT_EQ(discs.size(), std::size(expected));
  for (size_t i = 0; i < discs.size(); ++i) {
    SCOPED_TRACE(expected[i].mountPoint);
    EXPECT_EQ(discs[i].mountPoint, expected[i].mountPoint);
    EXPECT_EQ(discs[i].device, expected[i].device);
    EXPECT_EQ(discs[i].optical, expected[i].optical);
  }
  EXPECT_TRUE(findMovieDiscs(dir + "/no-such-table").empty());

  // One disc is used as it is; none or several go through the chooser.
  EXPECT_TRUE(needsDriveChooser({}));
  EXPECT_FALSE(needsDriveChooser({discs[0]}));
  EXPECT_TRUE(needsDriveChooser(discs));
}

TEST(OpenMedia, MovieOfADisc) {
  std::string dir = test::freshTempDir("disc-movie");
  auto acceptsMenu = [](const std::string& path) {
    return fs::path(path).filename() == "VIDEO_TS.IFO" ||
           fs::path(path).filename() == "video_ts.ifo";
  };
  auto acceptsNothing = [](const std::string&) { return false; };
  struct Case {
    const char* what;
    std::initializer_list<const char*> files;
    bool dvdModule;     // an input module accepts VIDEO_TS.IFO
    const char* movie;  // relative to the disc's root; "" for none
  } cases[] = {
      {"DVD with a title reader",
       {"VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VTS_01_0.IFO"},
       true,
       "VIDEO_TS/VIDEO_TS.IFO"},
      {"DVD in lower case with a title reader",
       {"video_ts/video_ts.ifo", "video_ts/vts_01_0.ifo"},
       true,
       "video_ts/video_ts.ifo"},
      {"DVD without one",
       {"VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VTS_01_0.IFO"},
       false,
       "VIDEO_TS/VTS_01_0.IFO"},
      {"DVD in mixed case", {"Video_Ts/Vts_01_0.Ifo"}, false, "Video_Ts/Vts_01_0.Ifo"},
      {"DVD folder with no title set falls to the Video CD folder",
       {"VIDEO_TS/VIDEO_TS.BUP", "MPEGAV/AVSEQ01.DAT"},
       false,
       "MPEGAV/AVSEQ01.DAT"},
      {"Video CD: the first track by name",
       {"MPEGAV/AVSEQ02.DAT", "MPEGAV/AVSEQ01.DAT", "VCD/INFO.VCD"},
       false,
       "MPEGAV/AVSEQ01.DAT"},
      {"Video CD in lower case, a folder named like a track skipped",
       {"mpegav/a.dat/", "mpegav/avseq02.dat", "mpegav/AVSEQ03.DAT"},
       false,
       "mpegav/avseq02.dat"},
      {"Super Video CD",
       {"MPEG2/AVSEQ02.MPG", "MPEG2/AVSEQ01.MPG", "SVCD/INFO.SVD"},
       false,
       "MPEG2/AVSEQ01.MPG"},
      {"Super Video CD in lower case", {"mpeg2/avseq01.mpg"}, false, "mpeg2/avseq01.mpg"},
      {"Video CD folder without tracks", {"MPEGAV/README.TXT", "MPEG2/"}, false, ""},
      {"data disc", {"photos/a.jpg"}, false, ""},
      {"a file where the folder should be", {"VIDEO_TS", "MPEGAV"}, true, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string root = layOut(dir + "/" + std::to_string(n++), c.files);
    DiscMovie m = locateDiscMovie(root, c.dvdModule ? AcceptsFile(acceptsMenu) : acceptsNothing);
    if (*c.movie) {
      EXPECT_EQ(m.path, root + "/" + c.movie);
      EXPECT_EQ(m.message, "");
    } else {
      EXPECT_EQ(m.path, "");
      EXPECT_EQ(m.message, "Video file  was not found, please check your disk drive!");
    }
  }
  // A root given with a trailing '/' gives the same path; no question asked
  // is taken as no title reader.
  std::string root = layOut(dir + "/slash", {"VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VTS_01_0.IFO"});
  EXPECT_EQ(locateDiscMovie(root + "/", AcceptsFile{}).path, root + "/VIDEO_TS/VTS_01_0.IFO");
}

TEST(OpenMedia, AsksTheInputModules) {
  std::string root = test::freshTempDir("disc-modules");
  layOut(root, {"VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VTS_01_0.IFO"});
  // The delivered modules read no information file: the title set's file is taken.
  InputPluginHost modules;
  ASSERT_TRUE(modules.discoverIn(test::pluginDir()));
  EXPECT_EQ(locateDiscMovie(root, modules).path, root + "/VIDEO_TS/VTS_01_0.IFO");
}

}  // namespace
}  // namespace brivane
