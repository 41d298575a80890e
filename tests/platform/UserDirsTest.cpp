// SPDX-License-Identifier: GPL-2.0-or-later
// The user's music folder as xdg-user-dirs writes it.
#include <gtest/gtest.h>

#include "platform/UserDirs.h"

namespace p = brivane::platform;

TEST(UserDirs, MusicFolderFromTheFile) {
  const std::string home = "/home/someone";
  struct Case {
    const char* text;
    const char* folder;  // "": not set usably
  } cases[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/someone/Music"},
      {"XDG_MUSIC_DIR=\"${HOME}/Musik\"", "/home/someone/Musik"},
      {"  XDG_MUSIC_DIR=\"/data/My Music/\"\n", "/data/My Music"},
      {"XDG_MUSIC_DIR=\"$HOME/a \\\"b\\\" \\$c\"\n", "/home/someone/a \"b\" $c"},
      {"XDG_MUSIC_DIR=$HOME/bare # comment\n", "/home/someone/bare"},
      {"XDG_MUSIC_DIR=\"$HOME/first\"\nXDG_MUSIC_DIR=\"$HOME/second\"\n", "/home/someone/second"},
      {"XDG_MUSIC_DIR=\"$HOME\"\n", ""},   // turned off
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", ""},  // turned off
      {"XDG_MUSIC_DIR=\"$HOMER/x\"\n", ""},
      {"XDG_MUSIC_DIR=\"Music\"\n", ""},  // relative
      {"# XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"XDG_MUSIC_DIRS=\"$HOME/Music\"\n", ""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(p::userDirFromFile(c.text, "XDG_MUSIC_DIR", home), c.folder) << c.text;
  // Without a home, $HOME cannot be expanded; an absolute folder still counts.
  EXPECT_EQ(p::userDirFromFile("XDG_MUSIC_DIR=\"$HOME/Music\"", "XDG_MUSIC_DIR", ""), "");
  EXPECT_EQ(p::userDirFromFile("XDG_MUSIC_DIR=\"/m\"", "XDG_MUSIC_DIR", ""), "/m");
}
