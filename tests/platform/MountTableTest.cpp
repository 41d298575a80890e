// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's mount table: fields, escapes, drives and the mount of a path.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/MountTable.h"
#include "tests/support/TestPaths.h"

namespace p = brivane::platform;

TEST(MountTable, FieldsAndOctalEscapes) {
  const char* text =
      "/dev/sr0 /media/user/My\\040Disc iso9660 ro,nosuid 0 0\n"
      "\n"
      "# a comment line of an fstab\n"
      "only two\n"
      "server:/share /mnt/tab\\011and\\012line\\134 nfs4 rw 0 0\n"
      "/dev/sda1\t/\text4 rw 0 0";  // tabs, and no newline at the end
  auto table = p::parseMountTable(text);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].source, "/dev/sr0");
  EXPECT_EQ(table[0].mountPoint, "/media/user/My Disc");
  EXPECT_EQ(table[0].fsType, "iso9660");
  EXPECT_EQ(table[1].mountPoint, "/mnt/tab\tand\nline\\");
  EXPECT_EQ(table[2].mountPoint, "/");
  EXPECT_EQ(table[2].fsType, "ext4");

  struct Case {
    const char* field;
    const char* decoded;
  } cases[] = {
      {"a\\040b", "a b"},     {"a\\04", "a\\04"},  // cut short: stands for itself
      {"a\\0x0b", "a\\0x0b"},                      // not octal
      {"a\\777b", "a\\777b"},                      // beyond a byte
      {"\\134040", "\\040"},                       // an escaped backslash is not read twice
      {"end\\", "end\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(p::decodeMountField(c.field), c.decoded) << c.field;
}

TEST(MountTable, ReadsAFileAndAnUnreadableOneIsEmpty) {
  std::string path = brivane::test::freshTempDir("mounts") + "/mounts";
  std::ofstream(path) << "/dev/sr1 /media/cd udf ro 0 0\n";
  auto table = p::readMountTable(path);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].fsType, "udf");
  EXPECT_TRUE(p::readMountTable(path + ".missing").empty());
  // The running system's own table always has a root.
  EXPECT_FALSE(p::readMountTable().empty());
}

TEST(MountTable, OpticalDrives) {
  struct Case {
    const char* source;
    bool optical;
  } cases[] = {
      {"/dev/sr0", true},    {"/dev/sr12", true},   {"/dev/scd1", true},
      {"/dev/sr", false},    {"/dev/sr0p1", false}, {"/dev/sda1", false},
      {"/dev/loop0", false}, {"sr0", false},        {"/dev/srx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(p::isOpticalDevice(c.source), c.optical) << c.source;
}

TEST(MountTable, MountOfAPath) {
  auto table = p::parseMountTable(
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sr0 /media/cd iso9660 ro 0 0\n"
      "/dev/sr1 /media/cd2 iso9660 ro 0 0\n"
      "/dev/sdb1 /media/cd udf ro 0 0\n");  // mounted over the first disc
  struct Case {
    const char* path;
    const char* source;
  } cases[] = {
      {"/media/cd/MPEGAV/AVSEQ01.DAT", "/dev/sdb1"},
      {"/media/cd", "/dev/sdb1"},
      {"/media/cd2/x", "/dev/sr1"},
      {"/media/cdx/y", "/dev/sda1"},  // a prefix of the name is not a folder of it
      {"/home/a", "/dev/sda1"},
  };
  for (const auto& c : cases) {
    p::MountEntry m;
    ASSERT_TRUE(p::findMountOf(table, c.path, m)) << c.path;
    EXPECT_EQ(m.source, c.source) << c.path;
  }
  p::MountEntry m;
  EXPECT_FALSE(p::findMountOf(table, "relative/path", m));
  EXPECT_FALSE(p::findMountOf({}, "/a", m));
}
