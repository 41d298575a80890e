// SPDX-License-Identifier: GPL-2.0-or-later
// Where the program finds its modules, in a build folder and installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Files.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

TEST(ProgramFolders, ModulesBesideTheProgramOrUnderLibBrivane) {
  const std::string root = test::freshTempDir("folders");
  // An installed program: <prefix>/bin with <prefix>/lib/brivane/Plugins.
  const std::string prefix = root + "/usr";
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/lib/brivane/Plugins");
  // A build folder or an unpacked one: Plugins/ beside the program, even with
  // an installed copy next to it.
  const std::string build = root + "/build/bin";
  fs::create_directories(build + "/Plugins");
  fs::create_directories(root + "/build/lib/brivane/Plugins");
  // A folder without modules anywhere near.
  const std::string bare = root + "/bare/bin";
  fs::create_directories(bare);
  // lib/brivane whose bin/ holds its own Plugins/ is no installed program's.
  const std::string other = root + "/other";
  fs::create_directories(other + "/bin/Plugins");
  fs::create_directories(other + "/lib/brivane/Plugins");

  struct Case {
    const char* what;
    std::string dir;
    std::string modules;
    bool installed;
  } cases[] = {
      {"installed bin", prefix + "/bin", prefix + "/lib/brivane", true},
      {"installed bin, trailing slash", prefix + "/bin/", prefix + "/lib/brivane", true},
      {"installed module folder", prefix + "/lib/brivane", prefix + "/lib/brivane", true},
      {"installed Plugins", prefix + "/lib/brivane/Plugins", prefix + "/lib/brivane/Plugins", true},
      {"installed prefix itself", prefix, prefix, false},
      {"installed lib", prefix + "/lib", prefix + "/lib", false},
      {"build folder", build, build, false},
      {"build folder, installed copy beside it", root + "/build/lib/brivane",
       root + "/build/lib/brivane", false},
      {"no modules", bare, bare, false},
      {"lib/brivane of a bin with its own Plugins", other + "/lib/brivane", other + "/lib/brivane",
       false},
      {"empty", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(p::moduleDirectoryFor(c.dir), c.modules);
    EXPECT_EQ(p::isInstalledProgramFolder(c.dir), c.installed);
  }
}

TEST(ProgramFolders, TheTestProgramsTakeTheBuildsModules) {
  EXPECT_EQ(p::moduleDirectoryFor(test::binDir()), test::binDir());
  EXPECT_FALSE(p::isInstalledProgramFolder(test::binDir()));
}

}  // namespace
}  // namespace brivane
