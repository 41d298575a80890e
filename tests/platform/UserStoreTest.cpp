// SPDX-License-Identifier: GPL-2.0-or-later
// The per-user store: where key paths land, first run, atomic replacement.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/UserStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

namespace p = brivane::platform;
using brivane::test::freshTempDir;
using brivane::test::ScopedEnv;

namespace {
const char* kKey = "SOFTWARE\\Orrimand\\tessory\\1.5";
}

// An absolute XDG_CONFIG_HOME is taken as the root as given. An empty or relative one, or none at
// all, falls back to HOME followed by /.config.
TEST(UserStore, RootFollowsXdgConfigHomeElseHome) {
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(p::userConfigRoot(), "/somewhere/config");
  }
  ScopedEnv home("HOME", "/home/someone");
  for (const char* ignored : {"", "relative/config"}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::string(ignored));
    EXPECT_EQ(p::userConfigRoot(), "/home/someone/.config") << "XDG_CONFIG_HOME=" << ignored;
  }
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(p::userConfigRoot(), "/home/someone/.config");
}

// Each backslash-separated component becomes one folder under the root, and a leading SOFTWARE is
// dropped whatever its case. The refusals show that an empty path, a bare SOFTWARE, any component
// that is empty, '.', '..' or holds a '/', and a trailing backslash all give the empty string.
TEST(UserStore, KeyPathsMapToFoldersAndNeverLeaveTheStore) {
  ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
  struct Case {
    const char* keyPath;
    const char* folder;  // "" = refused
  } cases[] = {
      {"SOFTWARE\\Orrimand\\tessory\\1.5", "/cfg/Orrimand/tessory/1.5"},
      {"Software\\Orrimand", "/cfg/Orrimand"},         // the registry ignores case here
      {"Orrimand\\tessory", "/cfg/Orrimand/tessory"},  // no SOFTWARE prefix
      {"SOFTWARE", ""},                                // the store root itself
      {"", ""},
      {"SOFTWARE\\..\\..\\etc", ""},  // climbing out
      {"SOFTWARE\\a\\.\\b", ""},
      {"SOFTWARE\\a\\\\b", ""},     // empty component
      {"SOFTWARE\\a/../../b", ""},  // '/' inside a component
      {"SOFTWARE\\a\\", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(p::userKeyDirectory(c.keyPath), c.folder) << c.keyPath;
  // Value names follow the same rule. A plain name is appended as a file in the key's folder,
  // while an empty name, dot-dot, or a name with a slash is refused with "".
  EXPECT_EQ(p::userValuePath(kKey, "Config"), "/cfg/Orrimand/tessory/1.5/Config");
  for (const char* bad : {"", "..", "../Config", "a/b"})
    EXPECT_EQ(p::userValuePath(kKey, bad), "") << bad;
}

// A fresh temporary folder as the root makes this a real first run. openUserKey reports Created
// once and Existed after that. A key folder on its own does not make a value readable.
TEST(UserStore, FirstRunCreatesTheKeyThenValuesRoundTrip) {
  std::string root = freshTempDir("userstore");
  ScopedEnv xdg("XDG_CONFIG_HOME", root);

  std::vector<unsigned char> read;
  EXPECT_FALSE(p::readUserValue(kKey, "Config", read)) << "nothing stored yet";
  EXPECT_EQ(p::openUserKey(kKey), p::UserKeyState::Created);
  EXPECT_EQ(p::openUserKey(kKey), p::UserKeyState::Existed);
  EXPECT_FALSE(p::readUserValue(kKey, "Config", read)) << "a key without the value";

  // 10356 bytes of i*7 cut to a byte repeat with a period of 256. For example, i=40 gives 280,
  // stored as 24. A truncated or shifted read would not compare equal.
  std::vector<unsigned char> block(10356);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7);
  std::string error;
  ASSERT_TRUE(p::writeUserValue(kKey, "Config", block.data(), block.size(), &error)) << error;
  EXPECT_TRUE(std::filesystem::is_regular_file(root + "/Orrimand/tessory/1.5/Config"));
  ASSERT_TRUE(p::readUserValue(kKey, "Config", read));
  EXPECT_EQ(read, block);

  // A shorter value replaces the old one whole and leaves no temporary file.
  std::vector<unsigned char> shorter(100, 0xAB);
  ASSERT_TRUE(p::writeUserValue(kKey, "Config", shorter.data(), shorter.size(), &error)) << error;
  ASSERT_TRUE(p::readUserValue(kKey, "Config", read));
  EXPECT_EQ(read, shorter);
  // Counting the entries in the key's folder catches a temporary file left behind by the
  // replacement. Only Config itself may remain.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(root + "/Orrimand/tessory/1.5")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

// writeUserValue creates missing key folders itself. Unusable keys make both writing and opening
// fail, with a message in error.
TEST(UserStore, WritingCreatesTheKeyAndReportsUnusableOnes) {
  std::string root = freshTempDir("userstore-write");
  ScopedEnv xdg("XDG_CONFIG_HOME", root);
  const unsigned char byte = 1;
  std::string error;
  ASSERT_TRUE(p::writeUserValue("SOFTWARE\\New\\Key", "V", &byte, 1, &error)) << error;
  EXPECT_EQ(p::openUserKey("SOFTWARE\\New\\Key"), p::UserKeyState::Existed);

  // "SOFTWARE\\.." is refused by the path mapping before any file work. The write fails, opening
  // reports Failed, and error is filled.
  EXPECT_FALSE(p::writeUserValue("SOFTWARE\\..", "V", &byte, 1, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(p::openUserKey("SOFTWARE\\..", &error), p::UserKeyState::Failed);

  // A file where the key's folder should be.
  ASSERT_TRUE(p::writeUserValue("SOFTWARE\\Blocked", "V", &byte, 1, &error));
  // Blocked/V was just written as a regular file. Opening it as a key must therefore fail, and the
  // message says it is not a folder.
  EXPECT_EQ(p::openUserKey("SOFTWARE\\Blocked\\V", &error), p::UserKeyState::Failed);
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}
