// SPDX-License-Identifier: GPL-2.0-or-later
// Stored settings: record layouts, profile files and their order, first run, damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "platform/Files.h"
#include "platform/UserMessages.h"
#include "platform/UserStore.h"
#include "settings/ConfigBlock.h"
#include "settings/Profile.h"
#include "settings/ProfileList.h"
#include "settings/SettingsFile.h"
#include "settings/StorageLocation.h"
#include "settings/StoredSettings.h"
#include "tests/support/ProgramStreamBuilder.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::join;
using test::RecordingMessageSink;

// Each test gets its own program folder and its own per-user store.
class StoredSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::freshTempDir("settings");
    programDir = root + "/program";
    fs::create_directories(programDir);
    // Both variables are set with overwrite on, so the per-user store and the data home lie inside
    // this test's own root; FirstRunWritesDefaultConfigurationAndProfile checks that the config
    // file lands under root/config.
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  }
  std::string profilesDir() const { return programDir + "/Profiles"; }
  // The Profiles folder is created on every write because ProfilesListDefaultFirstThenByName
  // removes it between cases.
  void writeProfileFile(const std::string& file, const Bytes& bytes) {
    fs::create_directories(profilesDir());
    test::writeBytes(profilesDir() + "/" + file, bytes);
  }
  // A default record with only the name changed, so files differ by name alone and each has the
  // 1172 bytes a readable profile has.
  static Bytes namedProfile(const std::string& name) {
    Profile p;
    p.name = name;
    return p.serialise();
  }
  static Bytes readFile(const std::string& path) {
    std::vector<unsigned char> b;
    // A failed read is reported with its path but is not fatal; the test goes on with whatever
    // bytes came back.
    EXPECT_TRUE(platform::readWholeFile(path, b)) << path;
    return b;
  }
  std::vector<std::string> listedNames(const ProfileList& list) {
    // Names in list order from index 0, so a whole ordering is compared as one vector.
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i) names.push_back(list.at(i).name);
    return names;
  }

  std::string root, programDir;
};

// ---- layouts -----------------------------------------------------------------

struct FieldCase {
  // Byte position of the field within the serialised record.
  size_t offset;
  int width;  // 1 or 4
  // An int64 holds both a byte of 0..255 and any signed 32-bit value, so one column serves both
  // widths.
  int64_t value;
};

void expectFields(const uint8_t* bytes, std::initializer_list<FieldCase> fields) {
  for (const FieldCase& f : fields) {
    // A width of 1 reads the byte unsigned; any other width reads four bytes as a signed
    // little-endian value, so 0x80000009 has to be expected as its negative int32.
    int64_t got = f.width == 1 ? bytes[f.offset] : static_cast<int64_t>(getLe32s(bytes + f.offset));
    EXPECT_EQ(got, f.value) << "offset " << f.offset;
  }
}

TEST_F(StoredSettingsTest, ProfileDefaultsLieAtTheirOffsets) {
  const Bytes b = Profile{}.serialise();
  // Checked fatally first, since the largest read, four bytes at 1168, ends exactly at byte 1172.
  ASSERT_EQ(b.size(), 1172u);
  expectFields(b.data(), {
                             {0, 4, 3000},      // magic
                             {1028, 1, 0},      // resize
                             {1032, 4, 352},    // target width
                             {1036, 4, 288},    // target height
                             {1040, 4, 25},     // frame rate numerator
                             {1044, 4, 1},      // frame rate denominator
                             {1048, 1, 1},      // film
                             {1049, 1, 0},      // crop
                             {1052, 4, 0},      // crop top
                             {1056, 4, 288},    // crop height
                             {1060, 4, 0},      // crop left
                             {1064, 4, 352},    // crop width
                             {1068, 1, 0},      // letterbox
                             {1072, 4, 0},      // letterbox top .. right
                             {1084, 4, 0},      //
                             {1088, 1, 0},      // brightness
                             {1092, 4, 128},    // brightness levels
                             {1096, 4, 128},    //
                             {1100, 4, 128},    //
                             {1104, 1, 0},      // deinterlace
                             {1108, 4, 20},     // threshold
                             {1112, 4, 1},      // blend
                             {1116, 4, 3},      // aspect word
                             {1120, 4, 2},      // audio mode
                             {1124, 4, 44100},  // output sample rate
                             {1128, 1, 1},      // use the source rate
                             {1132, 1, 0},      // compress
                             {1136, 4, 3},      // compression level
                             {1156, 1, 0},      // normalise
                             {1160, 4, 100},    // normalise percent
                             {1164, 1, 0},      // stream id
                             {1165, 1, 0},      // sub-stream id
                             {1168, 4, 4},      // resize method
                         });
  // The name is a NUL-terminated text from offset 4; DamagedProfileFilesAreLeftOut fills bytes 4
  // to 1027 to make it run off its field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 4)), "Default");
}

TEST_F(StoredSettingsTest, ProfileReadsBackEveryField) {
  Profile p;
  p.name = "Film 25 fps!";
  p.resize = true;
  p.targetWidth = 720;
  p.frameRateNumerator = 24000;
  p.frameRateDenominator = 1001;
  p.cropLeft = -5;
  p.letterboxRight = 8;
  p.brightnessLevels = {1, 2, 3};
  // Top bit set: stored in four bytes and read back by expectFields as a negative int32.
  p.aspect = 0x80000009u;
  p.useSourceSampleRate = false;
  p.audio.compress = true;
  p.audio.compressionLevel = 49;
  p.audio.normalise = true;
  p.audio.normalisePercent = 200;
  p.audio.streamId = 0xBD;
  p.audio.subStreamId = 0x81;
  // reserved[5] lands at offset 1145, so the reserved bytes start at 1140 and pass through the
  // record unchanged.
  p.audio.reserved[5] = 0x5A;
  p.resizeMethod = 2;
  const Bytes b = p.serialise();
  expectFields(b.data(), {{1132, 1, 1},
                          {1136, 4, 49},
                          {1145, 1, 0x5A},
                          {1156, 1, 1},
                          {1160, 4, 200},
                          {1164, 1, 0xBD},
                          {1165, 1, 0x81},
                          {1116, 4, static_cast<int32_t>(0x80000009u)}});
  Profile back;
  ASSERT_TRUE(Profile::parse(b.data(), b.size(), back));
  // Byte equality after parse and serialise covers every field, including those the list above
  // leaves out.
  EXPECT_EQ(back.serialise(), b);
  EXPECT_EQ(back.name, p.name);
  EXPECT_EQ(back.audio, p.audio);
  EXPECT_EQ(back.frameRateDenominator, 1001);
}

TEST_F(StoredSettingsTest, ConfigDefaultsLieAtTheirOffsets) {
  ConfigBlock c;
  // The base given here prefixes both stored folders: base + "/VideoOut" at 2124 and base +
  // "/AudioOut" at 4172.
  c.setDefaults("/opt/brivane/Outputs");
  const uint8_t* b = c.bytes().data();
  // Fatal, so that reads up to offset 10352 + 4 stay inside the 10356-byte block.
  ASSERT_EQ(c.bytes().size(), 10356u);
  expectFields(b, {
                      {0, 4, 0},     {4, 1, 1},     {5, 1, 1},     {8, 4, 0},     {12, 4, 0},
                      {16, 4, 1},    {20, 4, 0},    {24, 4, 0},    {28, 1, 1},    {32, 4, 0},
                      {36, 1, 0},    {37, 1, 1},    {44, 4, 3000}, {48, 4, 0},    {52, 1, 1},
                      {53, 1, 0},    {56, 4, 5000}, {60, 1, 1},    {64, 4, 0},    {68, 1, 1},
                      {72, 4, 8},    {6220, 4, 0},  {10332, 4, 1}, {10336, 4, 0}, {10340, 4, 0},
                      {10344, 4, 1}, {10348, 4, 1}, {10352, 4, 1},
                  });
  // Reads a NUL-terminated text starting at the offset.
  auto text = [&](size_t off) { return std::string(reinterpret_cast<const char*>(b + off)); };
  EXPECT_EQ(text(2124), "/opt/brivane/Outputs/VideoOut");
  EXPECT_EQ(text(4172), "/opt/brivane/Outputs/AudioOut");
  EXPECT_EQ(text(6224), "5");
  EXPECT_EQ(c.mp3Settings(), Mp3Settings{});
}

TEST_F(StoredSettingsTest, ConfigKeepsUnknownBytesAndShortValues) {
  ConfigBlock c;
  c.setDefaults("/x");
  Bytes stored(c.bytes().begin(), c.bytes().end());
  stored[77] = 0x42;  // a field this program does not know
  stored[56] = 0x10;  // search size 4112 KB
  stored[57] = 0x10;
  ConfigBlock d;
  d.setDefaults("/x");
  // load copies the stored bytes over the defaults, so byte 77 survives and bytes 56 and 57, both
  // 0x10, replace the default 5000 (0x88 0x13) to give 0x10 + 0x10 × 256 = 4112.
  ASSERT_TRUE(d.load(stored.data(), stored.size()));
  EXPECT_EQ(d.byteAt(77), 0x42);
  EXPECT_EQ(d.searchSizeKB(), 0x1010);
  // After load the block equals the stored value byte for byte.
  EXPECT_EQ(Bytes(d.bytes().begin(), d.bytes().end()), stored);

  // A shorter stored value fills only its length.
  ConfigBlock e;
  e.setDefaults("/x");
  // Sixty zero bytes replace only offsets 0 to 59: the search size at 56 to 59 becomes 0, while
  // later fields such as the format code and the audio base keep their defaults.
  Bytes head(60, 0);
  ASSERT_TRUE(e.load(head.data(), head.size()));
  EXPECT_EQ(e.searchSizeKB(), 0);
  EXPECT_EQ(e.outputFormatCode(), 8);
  EXPECT_EQ(e.audioOutputBase(), "/x/AudioOut");
}

// ---- names and order ------------------------------------------------------------

TEST_F(StoredSettingsTest, NamesBecomeFileNames) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"Film 25 fps!", "Film25fps"},
      {"../../etc/passwd", "etcpasswd"},
      {"Caf\xC3\xA9 \xE2\x80\x94 2", "Caf2"},
      {"Default", "Default"},
  };
  // Spaces, punctuation, dots, slashes and the bytes of non-ASCII characters are dropped; here
  // only ASCII letters and digits remain.
  for (const auto& c : cases) EXPECT_EQ(reduceToFileName(c.name), c.file) << c.name;

  ProfileList list(programDir);
  Profile p;
  p.name = "Film 25 fps!";
  ASSERT_TRUE(list.store(p));
  EXPECT_TRUE(fs::exists(profilesDir() + "/Film25fps.profile.plugin"));
  EXPECT_EQ(listedNames(list), std::vector<std::string>{"Film 25 fps!"});

  // Reduces to nothing, so there is no file name: store returns false and fills the error text.
  p.name = "!!!";
  std::string error;
  EXPECT_FALSE(list.store(p, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(StoredSettingsTest, ProfilesListDefaultFirstThenByName) {
  const struct {
    const char* what;
    std::vector<std::string> names;  // written as <name>.profile.plugin
    std::vector<std::string> listed;
    int current;
  } cases[] = {
      {"Default, then case-insensitive order",
       {"zeta", "Alpha", "Default", "beta"},
       {"Default", "Alpha", "beta", "zeta"},
       0},
      // Without "Default" the last file read takes the first place, and the
      // current index is the last one.
      {"no Default", {"c", "a", "b"}, {"c", "a", "b"}, 2},
      {"one profile", {"Solo"}, {"Solo"}, 0},
      {"names that only look like Default",
       {"Defaults", "DEFAULT", "a"},
       {"a", "DEFAULT", "Defaults"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed per case so that the files of the previous case don't add to this one;
    // writeProfileFile creates the folder again.
    fs::remove_all(profilesDir());
    for (const std::string& n : c.names) writeProfileFile(n + ".profile.plugin", namedProfile(n));
    ProfileList list(programDir);
    // scan returns how many profiles it read.
    EXPECT_EQ(list.scan(), static_cast<int>(c.names.size()));
    EXPECT_EQ(listedNames(list), c.listed);
    // With a profile named exactly "Default" the current index is 0; "DEFAULT" and "Defaults"
    // don't count, and without it the index is the last, 2 for three files.
    EXPECT_EQ(list.currentIndex(), c.current);
  }
  // A folder that doesn't exist: nothing is listed, indexOfDefault gives -1 and select(0) fails,
  // yet current() still yields a profile named "Default".
  ProfileList empty(root + "/nowhere");
  EXPECT_EQ(empty.scan(), 0);
  EXPECT_EQ(empty.indexOfDefault(), -1);
  EXPECT_FALSE(empty.select(0));
  EXPECT_EQ(empty.current().name, "Default");
}

TEST_F(StoredSettingsTest, SelectAcceptsOnlyListedIndexes) {
  for (const char* n : {"Default", "a", "b"})
    writeProfileFile(std::string(n) + ".profile.plugin", namedProfile(n));
  ProfileList list(programDir);
  list.scan();
  // Valid indexes run from 0 to count() - 1.
  EXPECT_TRUE(list.select(2));
  EXPECT_EQ(list.current().name, "b");
  EXPECT_FALSE(list.select(3));
  EXPECT_FALSE(list.select(-1));
  // The rejected indexes, one too high and one negative, left the current index at 2.
  EXPECT_EQ(list.currentIndex(), 2);
}

// keepAsDefault compares the record with the current one: an equal record changes nothing, while a
// different one is written to Default.profile.plugin and "Default" becomes current.
TEST_F(StoredSettingsTest, KeepAsDefaultRewritesOnlyTheDefaultFile) {
  for (const char* n : {"Default", "Film"})
    writeProfileFile(std::string(n) + ".profile.plugin", namedProfile(n));
  ProfileList list(programDir);
  list.scan();
  ASSERT_TRUE(list.select(1));  // "Film"
  // Kept to show that the selected profile's own file is not rewritten.
  const Bytes filmBefore = readFile(profilesDir() + "/Film.profile.plugin");

  // Same record: nothing changes.
  ASSERT_TRUE(list.keepAsDefault(list.current()));
  EXPECT_EQ(list.current().name, "Film");

  // A movie at 23.976 frames per second.
  Profile copy = list.current();
  copy.frameRateNumerator = 24000;
  copy.frameRateDenominator = 1001;
  // Differs from "Film" only in frame rate, so it goes into the Default file and the list still
  // holds two profiles.
  ASSERT_TRUE(list.keepAsDefault(copy));
  EXPECT_EQ(list.current().name, "Default");
  EXPECT_EQ(list.current().frameRateNumerator, 24000);
  Profile stored;
  Bytes b = readFile(profilesDir() + "/Default.profile.plugin");
  ASSERT_TRUE(Profile::parse(b.data(), b.size(), stored));
  EXPECT_EQ(stored.frameRateDenominator, 1001);
  EXPECT_EQ(readFile(profilesDir() + "/Film.profile.plugin"), filmBefore);
  EXPECT_EQ(list.count(), 2);
}

// ---- start-up and exit ------------------------------------------------------------

TEST_F(StoredSettingsTest, FirstRunWritesDefaultConfigurationAndProfile) {
  StoredSettings s;
  std::string error;
  // The program folder is writable, so it becomes the data directory; Outputs is made there, the
  // default config block based on programDir/Outputs goes to the user store and a default profile
  // to Profiles.
  ASSERT_TRUE(loadStoredSettings(programDir, s, &error)) << error;
  EXPECT_EQ(s.dataDirectory, programDir);
  EXPECT_TRUE(fs::is_directory(programDir + "/Outputs"));

  // The file behind the config key; rfind(prefix, 0) == 0 tests that its path starts with this
  // test's config folder.
  const std::string configFile =
      platform::userValuePath(ConfigBlock::kKeyPath, ConfigBlock::kValueName);
  ASSERT_FALSE(configFile.empty());
  EXPECT_EQ(configFile.rfind(root + "/config/", 0), 0u);  // inside this test's store
  ConfigBlock defaults;
  defaults.setDefaults(programDir + "/Outputs");
  EXPECT_EQ(readFile(configFile), Bytes(defaults.bytes().begin(), defaults.bytes().end()));
  EXPECT_EQ(readFile(profilesDir() + "/Default.profile.plugin"), Profile{}.serialise());
  EXPECT_EQ(s.profiles->count(), 1);
  EXPECT_EQ(s.currentProfile.name, "Default");
}

TEST_F(StoredSettingsTest, SettingsSurviveARestart) {
  {
    // The inner scope ends this StoredSettings before the second load reads what was saved.
    StoredSettings s;
    ASSERT_TRUE(loadStoredSettings(programDir, s));
    s.config.setShutDownAfterJob(true);
    s.config.setStartWithDefaultProfile(false);
    s.config.setExitMarker(7);
    s.currentProfile.name = "Evening";
    s.currentProfile.audio.normalise = true;
    // The second argument comes back as outputTypeIndex 1, while the exit marker set to 7 reads 0
    // after the restart.
    ASSERT_TRUE(saveStoredSettings(s, 1));
  }
  StoredSettings s;
  ASSERT_TRUE(loadStoredSettings(programDir, s));
  EXPECT_TRUE(s.config.shutDownAfterJob());
  EXPECT_EQ(s.config.exitMarker(), 0);
  EXPECT_EQ(s.config.outputTypeIndex(), 1);
  EXPECT_EQ(s.profiles->count(), 2);  // Default and Evening
  // The index stored at exit was that of "Default"; the stored "Evening" is
  // there to choose.
  EXPECT_EQ(s.currentProfile.name, "Default");
  ASSERT_TRUE(s.profiles->select(1));
  EXPECT_TRUE(s.profiles->current().audio.normalise);
}

TEST_F(StoredSettingsTest, UnwritableProgramFolderUsesTheDataHome) {
  const std::string missing = root + "/not-there";
  // dataDirectory keeps a writable existing folder and drops a trailing slash; for a missing one
  // it falls back to $XDG_DATA_HOME/Brivane.
  EXPECT_EQ(dataDirectory(programDir), programDir);
  EXPECT_EQ(dataDirectory(programDir + "/"), programDir);
  EXPECT_EQ(dataDirectory(missing), root + "/data/Brivane");
  // A relative data home is not used; the fallback is then $HOME/.local/share/Brivane, checked
  // only when HOME is absolute.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    EXPECT_EQ(dataDirectory(missing), std::string(home) + "/.local/share/Brivane");
  }

  // Back to the test's absolute data home, with HOME moved into root so that the music folder is
  // made there.
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  test::ScopedEnv homeVar("HOME", root + "/home");
  test::ScopedEnv musicVar("XDG_MUSIC_DIR", std::nullopt);
  StoredSettings s;
  ASSERT_TRUE(loadStoredSettings(missing, s));
  EXPECT_TRUE(fs::exists(root + "/data/Brivane/Profiles/Default.profile.plugin"));
  // An installed program puts its outputs into the user's music folder.
  EXPECT_EQ(s.outputDirectory, root + "/home/Music/Brivane");
  EXPECT_TRUE(fs::is_directory(root + "/home/Music/Brivane"));
  // With the program folder missing, no Outputs is made in the data directory.
  EXPECT_FALSE(fs::exists(root + "/data/Brivane/Outputs"));
  EXPECT_EQ(s.config.audioOutputBase(), root + "/home/Music/Brivane/AudioOut");
}

// Root can write into /usr/bin: only the layout tells that the folder
// belongs to the package manager.
TEST_F(StoredSettingsTest, AnInstalledProgramWritesNothingWhereItIsInstalled) {
  // A bin folder beside lib/brivane/Plugins marks an installed prefix; bin stays writable, yet the
  // data directory becomes the data home.
  const std::string prefix = root + "/usr";
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/lib/brivane/Plugins");
  test::ScopedEnv homeVar("HOME", root + "/home");
  test::ScopedEnv musicVar("XDG_MUSIC_DIR", std::nullopt);
  StoredSettings s;
  ASSERT_TRUE(loadStoredSettings(prefix + "/bin", s));
  EXPECT_EQ(s.dataDirectory, root + "/data/Brivane");
  EXPECT_TRUE(fs::exists(root + "/data/Brivane/Profiles/Default.profile.plugin"));
  EXPECT_EQ(s.config.audioOutputBase(), root + "/home/Music/Brivane/AudioOut");
  ASSERT_TRUE(saveStoredSettings(s, 0));
  // Any entry that isn't a folder fails the test, so neither load nor save left a file under the
  // prefix.
  for (const auto& e : fs::recursive_directory_iterator(prefix))
    EXPECT_TRUE(e.is_directory()) << e.path() << " was written";
  EXPECT_TRUE(fs::is_empty(prefix + "/bin"));
}

// A program in its own folder keeps programDir/Outputs; an installed one takes XDG_MUSIC_DIR from
// user-dirs.dirs, else from the environment, else home/Music, each with /Brivane appended.
TEST_F(StoredSettingsTest, DefaultOutputFolder) {
  const std::string missing = root + "/not-there";
  const std::string home = root + "/home";
  test::ScopedEnv homeVar("HOME", home);
  // The file lies in the config home set in SetUp; the cases show that it is read from there.
  const std::string userDirs = root + "/config/user-dirs.dirs";
  struct Case {
    const char* what;
    std::string program;
    const char* userDirsFile;  // nullptr: none
    std::optional<std::string> musicVar;
    std::string expected;
  } cases[] = {
      {"a program unpacked in a folder of its own keeps Outputs beside it", programDir,
       "XDG_MUSIC_DIR=\"$HOME/Songs\"\n", root + "/m", programDir + "/Outputs"},
      {"installed: the folder of user-dirs.dirs", missing,
       "# comment\nXDG_MUSIC_DIR=\"$HOME/Songs\"\n", root + "/m", home + "/Songs/Brivane"},
      {"installed: an absolute folder there", missing, "XDG_MUSIC_DIR=\"/srv/my music\"\n",
       std::nullopt, "/srv/my music/Brivane"},
      {"installed: no file, the environment", missing, nullptr, root + "/m", root + "/m/Brivane"},
      {"installed: the file without the key, the environment", missing,
       "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", root + "/m", root + "/m/Brivane"},
      {"installed: music turned off in the file", missing, "XDG_MUSIC_DIR=\"$HOME/\"\n",
       std::nullopt, home + "/Music/Brivane"},
      {"installed: a relative environment value", missing, nullptr, std::string("Music"),
       home + "/Music/Brivane"},
      {"installed: nothing set", missing, nullptr, std::nullopt, home + "/Music/Brivane"},
  };
  // "$HOME" in the file becomes the HOME value, and a value of just "$HOME/" gives
  // home/Music/Brivane, as do a relative environment value and no value at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first, so a case without a file sees none left by the case before.
    fs::remove(userDirs);
    if (c.userDirsFile) {
      fs::create_directories(root + "/config");
      test::writeBytes(userDirs, Bytes(c.userDirsFile, c.userDirsFile + strlen(c.userDirsFile)));
    }
    // Scoped to this iteration, so each case sets its own value.
    test::ScopedEnv musicVar("XDG_MUSIC_DIR", c.musicVar);
    EXPECT_EQ(defaultOutputDirectory(c.program, dataDirectory(c.program)), c.expected);
  }
}

// ---- damaged files ------------------------------------------------------------------

TEST_F(StoredSettingsTest, DamagedProfileFilesAreLeftOut) {
  // Five damaged copies: a name filling its whole field with no NUL, a wrong magic, 1000 bytes,
  // 1173 bytes and an empty file.
  Bytes unterminated = namedProfile("x");
  std::fill(unterminated.begin() + 4, unterminated.begin() + 1028, 'A');
  Bytes wrongMagic = namedProfile("y");
  wrongMagic[0] = 0x99;
  Bytes shortFile = namedProfile("z");
  shortFile.resize(1000);
  Bytes longFile = namedProfile("w");
  longFile.push_back(0);
  writeProfileFile("Default.profile.plugin", namedProfile("Default"));
  writeProfileFile("unterminated.profile.plugin", unterminated);
  writeProfileFile("magic.profile.plugin", wrongMagic);
  writeProfileFile("short.profile.plugin", shortFile);
  writeProfileFile("long.profile.plugin", longFile);
  writeProfileFile("empty.profile.plugin", {});
  RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  ProfileList list(programDir);
  // Only "Default" is read; the damaged files are skipped.
  EXPECT_EQ(list.scan(), 1);
  EXPECT_EQ(list.current().name, "Default");
  // Wrong sizes and a wrong magic are skipped silently; the one warning names the file with the
  // right size and magic whose name runs off its field.
  ASSERT_EQ(sink.texts(RecordingMessageSink::Kind::Warning).size(),
            1u);  // only the one that looks like a profile
  EXPECT_NE(sink.texts(RecordingMessageSink::Kind::Warning)[0].find("unterminated.profile.plugin"),
            std::string::npos);
}

TEST_F(StoredSettingsTest, DamagedConfigurationFallsBackToDefaults) {
  ConfigBlock good;
  good.setDefaults(programDir + "/Outputs");
  Bytes unterminated(good.bytes().begin(), good.bytes().end());
  // Fills the whole audio base field, 4172 to 6219, leaving no NUL inside it.
  std::fill(unterminated.begin() + 4172, unterminated.begin() + 6220, 'a');
  Bytes tooLong(good.bytes().begin(), good.bytes().end());
  // 20000 bytes, past the end of the 10356-byte block.
  tooLong.resize(20000, 1);
  // 4180 bytes end eight bytes into the audio base field; load replaces only these.
  Bytes cutInText(good.bytes().begin(), good.bytes().begin() + 4180);
  std::fill(cutInText.begin() + 4172, cutInText.end(),
            'b');  // joins the default tail: still terminated

  const struct {
    const char* what;
    Bytes stored;
    bool warned;
  } cases[] = {
      {"a text runs off its field", unterminated, true},
      {"longer than the block", tooLong, true},
      {"cut inside a text", cutInText, false},
      {"empty value", Bytes{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::writeUserValue(ConfigBlock::kKeyPath, ConfigBlock::kValueName,
                                         c.stored.data(), c.stored.size()));
    RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    StoredSettings s;
    ASSERT_TRUE(loadStoredSettings(programDir, s));
    // Only the text that runs off its field and the value longer than the block warn; the short
    // and empty values load silently.
    EXPECT_EQ(sink.texts(RecordingMessageSink::Kind::Warning).size(), c.warned ? 1u : 0u);
    EXPECT_EQ(s.config.searchSizeKB(), 5000);
    // Whatever was stored, the audio base fits its field with room for the NUL.
    EXPECT_LT(s.config.audioOutputBase().size(), ConfigBlock::kPathBytes);
  }
}

TEST_F(StoredSettingsTest, SettingsFilesCheckTheirSize) {
  const Bytes block = test::counting(40);
  const std::string path = root + "/avi.settings.plugin";
  // write adds an 8-byte header, le32 256 then le32 byte count, so 40 bytes become 48 on disk.
  ASSERT_TRUE(settings_file::write(path, block.data(), block.size()));
  Bytes onDisk = readFile(path);
  ASSERT_EQ(onDisk.size(), 48u);
  EXPECT_EQ(getLe32(onDisk.data()), 256u);
  EXPECT_EQ(getLe32(onDisk.data() + 4), 40u);
  std::vector<uint8_t> back;
  ASSERT_TRUE(settings_file::read(path, back));
  EXPECT_EQ(back, block);

  Bytes sizeBeyond = onDisk;
  // Byte 4 is the low byte of the count: 41 claims one byte more than the 40 present.
  sizeBeyond[4] = 41;
  Bytes wrongVersion = onDisk;
  // Byte 1 of the little-endian 256 is 1; making it 2 gives version 512.
  wrongVersion[1] = 2;
  const struct {
    const char* what;
    Bytes bytes;
  } damaged[] = {
      {"size beyond the bytes present", sizeBeyond},
      {"size near 4 GiB", join({Bytes{0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, block})},
      {"another version", wrongVersion},
      {"shorter than its header", Bytes{0, 1, 0}},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    test::writeBytes(path, d.bytes);
    RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    // Each rejection returns false, leaves the output vector as it was ({9}) and warns exactly
    // once.
    std::vector<uint8_t> out = {9};
    EXPECT_FALSE(settings_file::read(path, out));
    EXPECT_EQ(out, std::vector<uint8_t>{9});
    EXPECT_EQ(sink.texts(RecordingMessageSink::Kind::Warning).size(), 1u);
  }
  RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  std::vector<uint8_t> out;
  // A missing file fails without a warning.
  EXPECT_FALSE(settings_file::read(root + "/missing.settings.plugin", out));
  EXPECT_TRUE(sink.texts(RecordingMessageSink::Kind::Warning).empty());
}

}  // namespace
}  // namespace brivane
