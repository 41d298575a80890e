// SPDX-License-Identifier: GPL-2.0-or-later
// The output plugin host with small test-only modules: which libraries it
// keeps, the type flags, the current type, and the settings files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/OutputPluginHost.h"
#include "platform/SharedLibrary.h"
#include "settings/SettingsFile.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using test::RecordingMessageSink;

// Folder of one prebuilt test module set, found relative to the test binary's folder; each set
// name gives a different group of libraries.
std::string moduleSet(const std::string& set) {
  return test::binDir() + "/../tests/mosm-modules/" + set + "/Plugins";
}

// A copy of a module set in a folder of the test's own, so that settings
// files written there stay apart from other tests.
void copySetInto(const std::string& set, const std::string& dir) {
  // The set's folder must hold only files and the target must not hold them yet, because copy_file
  // with no options throws when the target exists.
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(moduleSet(set)))
    fs::copy_file(e.path(), dir + "/" + e.path().filename().string());
}

std::string copyOfSet(const std::string& set, const std::string& tag) {
  std::string dir = test::freshTempDir(tag) + "/Plugins";
  copySetInto(set, dir);
  return dir;
}

// Loads the module a second time only to read the text its exported testModuleLog returns; the two
// marker strings show on a failing expectation which step went wrong.
std::string logOf(const std::string& libraryPath) {
  platform::SharedLibrary lib;
  if (!lib.load(libraryPath)) return "(not loaded)";
  auto log = reinterpret_cast<const char* (*)()>(lib.symbol("testModuleLog"));
  return log ? log() : "(no log)";
}

TEST(OutputPluginHost, KeepsOnlyLibrariesThatAnswerAndFlagsTheirTypes) {
  OutputPluginHost host;
  host.discover(copyOfSet("mixed", "out-mixed"));
  // b refuses command 0, c offers no type, d and e lack an export.
  ASSERT_EQ(host.typeCount(), 1);
  EXPECT_EQ(host.libraryCount(), 1);
  // Only the library named a survives, so its single type is index 0.
  const OutputType& t = host.type(0);
  EXPECT_EQ(t.name, "AVI Out 1.0");
  EXPECT_EQ(t.id, 7u);
  EXPECT_EQ(t.typeCode, 0x54455354u);
  EXPECT_EQ(t.info.twoPass, 1u);
  // Formats 7: bits 0 and 2 stay, bit 1 moves to bit 3.
  EXPECT_EQ(t.flags, 13u);
  std::string video, audio;
  ASSERT_TRUE(host.describe(0, &video, &audio));
  EXPECT_EQ(video, "Test Video");
  EXPECT_EQ(audio, "Test Audio");
  EXPECT_EQ(host.extension(0), "tst");
  // Index 1 is past the only type, so describe reports failure instead of filling the strings.
  EXPECT_FALSE(host.describe(1, &video, &audio));
}

TEST(OutputPluginHost, TwoTypesOfOneLibraryAndTheCurrentType) {
  OutputPluginHost host;
  host.discover(copyOfSet("two", "out-two"));
  ASSERT_EQ(host.typeCount(), 2);
  EXPECT_EQ(host.libraryCount(), 1);
  EXPECT_EQ(host.type(1).name, "Pair B");
  EXPECT_EQ(host.findType("Pair B"), 1);
  struct Case {
    int32_t stored, chosen;
  };
  // A stored index is kept only while it names an existing type (0 or 1 here); 2, 3 and -1 all
  // fall back to type 0.
  for (const Case c : {Case{1, 1}, Case{3, 0}, Case{2, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(host.chooseCurrent(c.stored), c.chosen);
  }
}

TEST(OutputPluginHost, StoresSettingsUnderTheReducedNameAndRestoresThem) {
  const std::string dir = copyOfSet("mixed", "out-settings");
  {
    OutputPluginHost host;
    host.discover(dir);
    ASSERT_EQ(host.typeCount(), 1);
    host.setSettings(0, {'c', 'h', 'o', 's', 'e', 'n'});
    // The settings file is written by the shut-down, which also empties both lists.
    host.shutDown();
    EXPECT_EQ(host.typeCount(), 0);
    EXPECT_EQ(host.libraryCount(), 0);
  }
  // The file name is the type name "AVI Out 1.0" with its spaces and dots removed.
  const std::string file = dir + "/AVIOut10.settings.plugin";
  std::vector<uint8_t> block;
  ASSERT_TRUE(settings_file::read(file, block));
  EXPECT_EQ(std::string(block.begin(), block.end()), "chosen");

  OutputPluginHost host;
  host.discover(dir);
  // A new host's discover hands the six stored bytes back to the module, which records "set 6" in
  // its log; the log is printed when the expectation fails.
  EXPECT_NE(logOf(dir + "/a.mosm.plugin").find("7:4;set 6;"), std::string::npos)
      << logOf(dir + "/a.mosm.plugin");
  const std::vector<uint8_t> back = host.querySettings(0);
  EXPECT_EQ(std::string(back.begin(), back.end()), "chosen");
}

TEST(OutputPluginHost, DamagedSettingsFilesLeaveTheDefaults) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each case gets its own copy of the module set, so one damaged file never leaks into the next
  // case.
  const Case cases[] = {
      {"version 255", {0xFF, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'}},
      {"size beyond the bytes present", {0, 1, 0, 0, 200, 0, 0, 0, 'x', 'y'}},
      {"shorter than its header", {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = copyOfSet("mixed", "out-damaged");
    std::ofstream(dir + "/AVIOut10.settings.plugin", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    RecordingMessageSink sink;
    // Routes warnings into the recording sink for this scope, so the count below sees only this
    // discover's warnings.
    test::ScopedMessageSink scoped(sink);
    OutputPluginHost host;
    host.discover(dir);
    const std::vector<uint8_t> block = host.querySettings(0);
    EXPECT_EQ(std::string(block.begin(), block.end()), "defaults");
    // A damaged file gives exactly one warning naming it, and the module keeps its own "defaults"
    // block.
    ASSERT_EQ(sink.texts(RecordingMessageSink::Kind::Warning).size(), 1u);
    EXPECT_NE(sink.texts(RecordingMessageSink::Kind::Warning)[0].find("AVIOut10.settings.plugin"),
              std::string::npos);
  }
}

TEST(OutputPluginHost, SettingsGoToTheDataFolderWhenPluginsIsReadOnly) {
  // Removing the owner's write bit does not stop root, so the fallback could not be seen.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string dir = copyOfSet("mixed", "out-readonly");
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
  OutputPluginHost host;
  host.discover(dir);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(xdg, nullptr);
  EXPECT_EQ(host.settingsDirectory(), std::string(xdg) + "/Brivane/Plugins");
  // Gives the write bit back so the test's folder can later be emptied and removed.
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
}

// The modules of a program installed as <prefix>/bin/brivane live in
// <prefix>/lib/brivane/Plugins, which belongs to the package manager even
// when the program runs as root and could write there.
TEST(OutputPluginHost, SettingsOfAnInstalledProgramGoToTheDataFolder) {
  const std::string prefix = test::freshTempDir("out-installed") + "/usr";
  const std::string dir = prefix + "/lib/brivane/Plugins";
  // A bin folder beside lib/brivane/Plugins makes the layout of an installed program; the host
  // judges by this layout, not by whether it can write.
  fs::create_directories(prefix + "/bin");
  copySetInto("mixed", dir);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(xdg, nullptr);
  const std::string settingsDir = std::string(xdg) + "/Brivane/Plugins";
  // Drops a file left by an earlier run, so the check below proves this save wrote it.
  fs::remove(settingsDir + "/AVIOut10.settings.plugin");
  {
    OutputPluginHost host;
    host.discover(dir);
    EXPECT_EQ(host.settingsDirectory(), settingsDir);
    EXPECT_TRUE(host.saveSettings());
  }
  EXPECT_TRUE(fs::exists(settingsDir + "/AVIOut10.settings.plugin"));
  EXPECT_FALSE(fs::exists(dir + "/AVIOut10.settings.plugin"));
}

TEST(OutputPluginHost, NothingHappensWithoutADirectoryOrModules) {
  OutputPluginHost host;
  // An empty path and a folder without modules both leave no types, and saving with nothing to
  // save still reports success.
  host.discover("");
  EXPECT_EQ(host.typeCount(), 0);
  host.discover(test::freshTempDir("out-empty"));
  EXPECT_EQ(host.typeCount(), 0);
  EXPECT_TRUE(host.saveSettings());
}

}  // namespace
}  // namespace brivane
