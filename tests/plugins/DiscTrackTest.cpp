// SPDX-License-Identifier: GPL-2.0-or-later
// Video CD tracks read from the disc: which files need it, the raw read on a
// disc image, and what the user is told when the drive cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "plugins/common/SectorReader.h"
#include "plugins/vcd/DiscTrack.h"
#include "tests/plugins/MediaBytes.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {
namespace {

namespace fs = std::filesystem;

// tests/fixtures/vcd-image.cue: tests/fixtures/vcd_image.py on vcd.dat, 40 sectors.
constexpr uint32_t kImageSectors = 40;

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const std::string& path, const std::vector<unsigned char>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(DiscTrack, ReadsATrackOfADiscImageAsItsDatFileHoldsIt) {
  const std::string image = fixtureDir() + "vcd-image.cue";
  const std::vector<unsigned char> dat = fileBytes(fixtureDir() + "vcd.dat");
  ASSERT_GT(dat.size(), 44u + kImageSectors * 2352);
  // The file system shows the names in lower case, upper case or with their
  // version; all find the same track.
  for (const char* name : {"/MPEGAV/AVSEQ01.DAT", "/mpegav/avseq01.dat", "MPEGAV/AVSEQ01.DAT;1"}) {
    SCOPED_TRACE(name);
    std::string why;
    std::unique_ptr<mism::RawSectors> sectors = vcd::openDiscTrack(image, name, why);
    ASSERT_TRUE(sectors) << why;
    ASSERT_EQ(sectors->count(), kImageSectors);
    // Raw 2352-byte sectors: sync and a Mode 2 header of the disc address
    // (track 2 starts at sector 22), then the bytes of the .DAT's sector.
    std::vector<unsigned char> raw(3 * 2352);
    ASSERT_EQ(sectors->read(kImageSectors - 2, 3, raw.data()), 2u);  // the end cuts the request
    const unsigned char* sector38 = raw.data();
    const unsigned char header[16] = {
        0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0,    0x00, 0x02, 0x60, 2};  // sector 60 + 150: 00:02:60
    EXPECT_EQ(std::memcmp(sector38, header, 16), 0);
    EXPECT_EQ(std::memcmp(sector38 + 16, dat.data() + 44 + 38 * 2352 + 16, 2336), 0);

    // Served as the stream a .DAT file gives: the same payload bytes.
    mism::SectorReader fromDisc, fromFile;
    ASSERT_TRUE(fromDisc.attach(std::move(sectors)));
    ASSERT_TRUE(fromFile.open((fixtureDir() + "vcd.dat").c_str()));
    EXPECT_EQ(fromDisc.length(), uint64_t{kImageSectors} * 2324);
    std::vector<unsigned char> a(fromDisc.length() + 100), b(a.size());
    ASSERT_EQ(fromDisc.read(a.data(), static_cast<uint32_t>(a.size())), fromDisc.length());
    ASSERT_EQ(fromFile.read(b.data(), static_cast<uint32_t>(fromDisc.length())), fromDisc.length());
    a.resize(fromDisc.length());
    b.resize(fromDisc.length());
    EXPECT_EQ(a, b);
    ASSERT_TRUE(fromDisc.seek(5000));
    int64_t at = 0;
    ASSERT_TRUE(fromDisc.tell(at));
    EXPECT_EQ(at, 5000);
    EXPECT_EQ(fromDisc.readByte(), b[5000]);
  }
}

TEST(DiscTrack, SaysWhyATrackCannotBeRead) {
  const std::string image = fixtureDir() + "vcd-image.cue";
  struct Case {
    const char* what;
    std::string device, path;
    const char* why;
  } cases[] = {
      {"no such drive", "/dev/no-such-drive", "/MPEGAV/AVSEQ01.DAT",
       "the drive cannot be opened (No such file or directory)"},
      {"a track the disc does not list", image, "/MPEGAV/AVSEQ02.DAT",
       "the disc's ISO 9660 file system does not list /MPEGAV/AVSEQ02.DAT (is the disc still in "
       "the drive?)"},
      {"a folder, not a track", image, "/MPEGAV", "the disc's ISO 9660 file system does not list"},
      {"a file below a file", image, "/MPEGAV/AVSEQ01.DAT/X",
       "the disc's ISO 9660 file system does not list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(vcd::openDiscTrack(c.device, c.path, why));
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
}

TEST(DiscTrack, WhichFilesAreReadFromTheDrive) {
  std::string dir = freshTempDir("disc-track");
  std::string disc = dir + "/Video CD";  // a blank in the mount point
  Bytes ps = programStream({0xE0, 0xC0});
  Bytes cdxa = cdxaFile(ps);
  Bytes unreadable(2048, 0);  // what a Form 2 track looks like without a RIFF header
  put(disc + "/MPEGAV/AVSEQ01.DAT", unreadable);
  put(disc + "/MPEGAV/avseq02.dat", cdxa);
  put(disc + "/MPEG2/AVSEQ01.MPG", unreadable);
  put(disc + "/MPEG2/AVSEQ02.MPG", ps);
  put(disc + "/MPEGAV/SHORT.DAT", {0x52, 0x49});
  put(disc + "/EXT/AVSEQ01.VOB", unreadable);
  fs::create_directories(disc + "/MPEGAV/FOLDER.DAT");
  std::string stick = dir + "/stick", hard = dir + "/hard";
  put(stick + "/MPEGAV/AVSEQ01.DAT", unreadable);
  put(hard + "/MPEGAV/AVSEQ01.DAT", unreadable);
  std::string table = dir + "/mounts";
  std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                       // a drive no machine has, so that its read fails the same everywhere
                       << "/dev/sr99 " << dir << "/Video\\040CD iso9660 ro 0 0\n"
                       << "/dev/sr1 " << stick << " vfat rw 0 0\n"      // no disc file system
                       << "/dev/sdb1 " << hard << " iso9660 ro 0 0\n";  // an image on a disk
  struct Case {
    std::string path;
    bool raw;
    const char* pathOnDisc;
  } cases[] = {
      {disc + "/MPEGAV/AVSEQ01.DAT", true, "/MPEGAV/AVSEQ01.DAT"},
      {disc + "/MPEGAV/avseq02.dat", false, ""},  // a RIFF file: read as it is
      {disc + "/MPEG2/AVSEQ01.MPG", true, "/MPEG2/AVSEQ01.MPG"},
      {disc + "/MPEG2/AVSEQ02.MPG", false, ""},  // a program stream: the other module's
      {disc + "/MPEGAV/SHORT.DAT", true, "/MPEGAV/SHORT.DAT"},  // the read ends early
      {disc + "/EXT/AVSEQ01.VOB", false, ""},
      {disc + "/MPEGAV/FOLDER.DAT", false, ""},
      {disc + "/MPEGAV/MISSING.DAT", false, ""},
      {disc + "/MPEGAV/../MPEGAV/AVSEQ01.DAT", true, "/MPEGAV/AVSEQ01.DAT"},
      {stick + "/MPEGAV/AVSEQ01.DAT", false, ""},
      {hard + "/MPEGAV/AVSEQ01.DAT", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    vcd::DiscPlace place;
    EXPECT_EQ(vcd::needsRawRead(c.path, table, place), c.raw);
    if (c.raw) {
      EXPECT_EQ(place.device, "/dev/sr99");
      EXPECT_EQ(place.pathOnDisc, c.pathOnDisc);
    }
  }

  // Opening: a .DAT file as it is; a track from the drive, which is not
  // there, with the reason; any other file refused without one.
  mism::SectorReader reader;
  std::string why;
  EXPECT_TRUE(vcd::openTrack(reader, disc + "/MPEGAV/avseq02.dat", table, why));
  EXPECT_EQ(why, "");
  ASSERT_FALSE(vcd::openTrack(reader, disc + "/MPEGAV/AVSEQ01.DAT", table, why));
  EXPECT_EQ(why, "The Video CD track " + disc +
                     "/MPEGAV/AVSEQ01.DAT cannot be read from /dev/sr99: the drive cannot be "
                     "opened (No such file or directory).");
  EXPECT_FALSE(reader.isOpen());
  EXPECT_FALSE(vcd::openTrack(reader, hard + "/MPEGAV/AVSEQ01.DAT", table, why));
  EXPECT_EQ(why, "");
}

}  // namespace
}  // namespace brivane::test
