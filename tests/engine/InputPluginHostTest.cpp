// SPDX-License-Identifier: GPL-2.0-or-later
// The input plugin host and the opening of a movie's streams, with small
// test-only modules of chosen versions and priorities.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/StringTable.h"
#include "engine/Engine.h"
#include "engine/InputPluginHost.h"
#include "platform/SharedLibrary.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

using test::RecordingMessageSink;

// Resolves a named set of test modules from the test binary's folder. discover is given this
// folder, and the libraries themselves sit in its Plugins subfolder.
std::string moduleSet(const std::string& set) {
  return test::binDir() + "/../tests/mism-modules/" + set;
}

// The call log of a loaded test module.
std::string callLog(const std::string& set, const std::string& name) {
  // Loads the module through a handle of its own so that its call log can be read. The log lives
  // in the loaded library, so it only says something while the library stays loaded.
  platform::SharedLibrary lib;
  if (!lib.load(moduleSet(set) + "/Plugins/" + name + ".mism.plugin")) return "(not loaded)";
  // A missing symbol gives a null pointer and the text "(no log)". That keeps it apart from a load
  // failure, which gives "(not loaded)", and from an empty log.
  auto log = reinterpret_cast<const char* (*)()>(lib.symbol("testModuleLog"));
  return log ? log() : "(no log)";
}
// Empties a module's log before a test so that only that test's calls are compared. It does
// nothing if the library or the symbol is missing.
void clearLog(const std::string& set, const std::string& name) {
  platform::SharedLibrary lib;
  if (!lib.load(moduleSet(set) + "/Plugins/" + name + ".mism.plugin")) return;
  if (auto clear = reinterpret_cast<void (*)()>(lib.symbol("testModuleClearLog"))) clear();
}

// Writes the given lines as the content of film.movie in a fresh folder per tag. The tie modules
// take the .movie name and read these lines, for example "E0 00" for an entry and "selected 1" for
// a choice.
std::string movie(const std::string& tag, const std::string& lines) {
  std::string path = test::freshTempDir(tag) + "/film.movie";
  std::ofstream(path) << lines;
  return path;
}

TEST(InputPluginHost, ChoosesByPriorityAndLaterModuleOnTies) {
  struct Case {
    const char* set;
    const char* chosen;
  };
  const Case cases[] = {
      {"tie", "tie/b"},        // equal priority 5: the later module
      {"higher", "higher/a"},  // 7 beats a later 5
      {"zero", "zero/b"},      // priority 0 wins over nobody
      {"mixed", "mixed/b"},    // versions 271 and 273 never count
  };
  // One file serves every set. Appending ".other" below changes only its extension, and then no
  // module takes it.
  std::string path = movie("choose", "E0 00\n");
  for (const auto& c : cases) {
    InputPluginHost host;
    ASSERT_TRUE(host.discover(moduleSet(c.set))) << c.set;
    const MismRecord* m = host.chooseModule(path);
    ASSERT_NE(m, nullptr) << c.set;
    EXPECT_STREQ(m->name, c.chosen);
    EXPECT_EQ(host.chooseModule(path + ".other"), nullptr) << c.set;  // nobody takes it
  }
}

// The mixed set holds three modules, and only b is accepted. The rejected a and c must be loaded,
// read and released without any further call.
TEST(InputPluginHost, RejectsOtherVersionsUnasked) {
  // Held here, the rejected libraries keep their logs when the host releases them.
  platform::SharedLibrary a, c;
  ASSERT_TRUE(a.load(moduleSet("mixed") + "/Plugins/a.mism.plugin"));
  ASSERT_TRUE(c.load(moduleSet("mixed") + "/Plugins/c.mism.plugin"));
  clearLog("mixed", "a");
  clearLog("mixed", "c");
  {
    InputPluginHost host;
    // The versions set has no module of an accepted version, so discover fails and no module is
    // kept.
    EXPECT_FALSE(host.discover(moduleSet("versions")));
    EXPECT_EQ(host.moduleCount(), 0);
    EXPECT_FALSE(host.discover(test::freshTempDir("no-plugins")));  // empty or missing Plugins/
    ASSERT_TRUE(host.discover(moduleSet("mixed")));
    EXPECT_EQ(host.moduleCount(), 1);
    // Choosing asks the accepted module only. The logs checked after this scope prove that a and c
    // were never asked.
    host.chooseModule(movie("unasked", "E0 00\n"));
  }
  // Loaded, filled and released: never set up, asked or shut down.
  EXPECT_EQ(callLog("mixed", "a"), "rvGetMism;");
  EXPECT_EQ(callLog("mixed", "c"), "rvGetMism;");
}

TEST(InputPluginHost, HostValuesAndUnloading) {
  clearLog("tie", "a");
  InputPluginHost host;
  // Set before discover, so the value is in the host information each module receives.
  host.setSearchSizeKB(1234);
  ASSERT_TRUE(host.discover(moduleSet("tie")));
  platform::SharedLibrary lib;
  ASSERT_TRUE(lib.load(moduleSet("tie") + "/Plugins/a.mism.plugin"));
  // The module hands back the host information it was given, so the test reads exactly what the
  // host passed.
  auto info = reinterpret_cast<const MismHostInfo* (*)()>(lib.symbol("testModuleHost"))();
  EXPECT_EQ(info->searchSizeKB, 1234);
  EXPECT_EQ(info->ownerWindow, 0u);
  ASSERT_NE(info->lookupText, nullptr);
  // The host forwards text lookups to the string table. An unknown id such as 99999 gives an empty
  // string rather than null.
  EXPECT_STREQ(info->lookupText(409), lookupText(409));
  EXPECT_STREQ(info->lookupText(99999), "");
  ASSERT_NE(info->resourceInstance, nullptr);  // the window services stand-in
  EXPECT_EQ(info->resourceInstance->size, sizeof(MismWindowServices));
  // Without services installed the stand-in shows nothing.
  EXPECT_EQ(info->resourceInstance->createParserWindow(info->resourceInstance->context, 0), 0u);
  // Unloading calls shutdown on each kept module. No canOpen appears in the log, because no file
  // was chosen here.
  host.unloadAll();
  EXPECT_EQ(host.moduleCount(), 0);
  EXPECT_EQ(callLog("tie", "a"), "rvGetMism;setHost;shutdown;");
}

// findFirstEntry returns the first entry of a class in list order, with its index. Video is 0xE1
// at index 4 although 0xE0 follows it, and subpicture is 0xBD/0x20 at index 1.
TEST(InputPluginHost, ClassesAndFirstEntries) {
  MismStreamList list{};
  const uint8_t ids[][2] = {{0xBD, 0x88}, {0xBD, 0x20}, {0xBD, 0x80},
                            {0xC0, 0},    {0xE1, 0},    {0xE0, 0}};
  for (const auto& id : ids) {
    list.entries[list.count].streamId = id[0];
    list.entries[list.count++].subStreamId = id[1];
  }
  MismStreamEntry e;
  int32_t index = -1;
  ASSERT_TRUE(findFirstEntry(list, StreamClass::Video, &e, &index));
  EXPECT_EQ(index, 4);
  ASSERT_TRUE(findFirstEntry(list, StreamClass::Audio, &e, &index));
  EXPECT_EQ(index, 2);  // 0xBD/0x88 is neither audio nor subpicture
  ASSERT_TRUE(findFirstEntry(list, StreamClass::Subpicture, &e, &index));
  EXPECT_EQ(index, 1);
  // With the count cut to 1, only 0xBD/0x88 remains, so no audio is found. The index argument may
  // also be left out.
  list.count = 1;
  EXPECT_FALSE(findFirstEntry(list, StreamClass::Audio, &e));
}

struct OpenCase {
  const char* what;
  const char* lines;
  bool ok;
  const char* message;  // shown through the message sink; "" for none
  int32_t audioTrack;
  bool hasAudio;
  uint8_t audioId, audioSubId;
};

TEST(OpenMovieStreams, StreamChoiceAndFailures) {
  const std::string noModule = formatText(197, "%PATH%");
  const OpenCase cases[] = {
      {"AC-3 then MPEG audio, selectedAudio 1", "E0 00\nBD 80\nC0 00\nselected 1\n", true, "", -1,
       true, 0xBD, 0x80},
      {"selectedAudio 2 takes entry 2", "E0 00\nBD 80\nC0 00\nselected 2\n", true, "", -1, true,
       0xC0, 0},
      {"the user's track wins", "E0 00\nBD 80\nC0 00\nselected 1\n", true, "", 2, true, 0xC0, 0},
      {"0xBD/0x88 is no audio", "E0 00\nBD 88\nselected 1\n", true, "", -1, false, 0, 0},
      {"empty list", "openlimit 5\n", false, lookupText(227), -1, false, 0, 0},
      {"empty list with the module's reason", "error the drive cannot be opened\n", false,
       "An error ocurred when opening the file\n\nthe drive cannot be opened", -1, false, 0, 0},
      {"no video", "C0 00\nselected 0\n", false, lookupText(166), -1, false, 0, 0},
      {"the video open fails silently", "E0 00\nC0 00\nselected 1\nopenlimit 0\n", false, "", -1,
       false, 0, 0},
      {"the audio open fails silently", "E0 00\nC0 00\nselected 1\nopenlimit 1\n", false, "", -1,
       false, 0, 0},
  };
  // Each case gets a fresh engine and a fresh sink, so messages and handles from one case cannot
  // leak into the next.
  for (const auto& c : cases) {
    RecordingMessageSink sink;
    test::ScopedMessageSink scoped(sink);
    Engine engine;
    ASSERT_TRUE(engine.inputModules.discover(moduleSet("tie")));
    std::string path = movie("open", c.lines);
    OpenStreamsOptions options;
    options.audioTrack = c.audioTrack;
    OpenStreamsResult r = openMovieStreams(engine, path, options);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    // A failed open must carry a message in its result even when nothing was shown, as in the
    // silent open failures.
    EXPECT_FALSE(r.message.empty() && !r.ok) << c.what;
    std::vector<std::string> shown;
    for (const auto& m : sink.messages()) shown.push_back(m.text);
    // An expected message must be the only one shown, and it must be shown as a warning.
    if (*c.message) {
      EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.what;
      EXPECT_EQ(sink.texts(RecordingMessageSink::Kind::Warning).size(), 1u) << c.what;
    } else {
      EXPECT_TRUE(shown.empty()) << c.what;
    }
    // A failed open leaves neither the video stream nor the audio stream open.
    if (!c.ok) {
      EXPECT_EQ(engine.videoStream.handle, 0u) << c.what;
      EXPECT_EQ(engine.audioStream.handle, 0u) << c.what;
      continue;
    }
    EXPECT_STREQ(r.module->name, "tie/b") << c.what;
    EXPECT_EQ(engine.videoStream.module, r.module);
    EXPECT_NE(engine.videoStream.handle, 0u) << c.what;
    EXPECT_EQ(r.hasAudio, c.hasAudio) << c.what;
    EXPECT_EQ(engine.audioStream.handle != 0, c.hasAudio) << c.what;
    if (c.hasAudio) {
      // Audio and video are opened as two handles on the same module.
      EXPECT_NE(engine.audioStream.handle, engine.videoStream.handle) << c.what;
      EXPECT_EQ(engine.audioStreamId, c.audioId) << c.what;
      EXPECT_EQ(engine.audioSubStreamId, c.audioSubId) << c.what;
    }
    EXPECT_EQ(engine.moviePath, path);
    EXPECT_EQ(movieLength(engine), 1234u);
  }
}

// A .avi name is taken by no module, so the user is informed with text 197 and the path.
TEST(OpenMovieStreams, NoModuleMissingFileAndBadTrack) {
  RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  Engine engine;
  ASSERT_TRUE(engine.inputModules.discover(moduleSet("tie")));
  std::string other = test::freshTempDir("nomodule") + "/film.avi";
  std::ofstream(other) << "E0 00\n";
  EXPECT_FALSE(openMovieStreams(engine, other).ok);
  EXPECT_EQ(sink.texts(RecordingMessageSink::Kind::Information),
            std::vector<std::string>{formatText(197, other)});

  sink.clear();
  // A .movie name is taken, but the file is missing. The message comes from the system's file
  // error, and it has already been shown.
  OpenStreamsResult r = openMovieStreams(engine, other + ".missing.movie");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.messageShown);
  EXPECT_NE(r.message.find("No such file"), std::string::npos) << r.message;

  sink.clear();
  OpenStreamsOptions options;
  // Track 0 names the video entry, so the audio open is refused with one warning, and the video
  // stream is not left open either.
  options.audioTrack = 0;  // the video entry
  r = openMovieStreams(engine, movie("badtrack", "E0 00\nC0 00\nselected 1\n"), options);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(sink.texts(RecordingMessageSink::Kind::Warning).size(), 1u);
  EXPECT_EQ(engine.videoStream.handle, 0u);
}

// A second open must first close the old audio stream, then the old video stream, and only then
// ask the module about the file.
TEST(OpenMovieStreams, SecondOpenClosesAudioThenVideoFirst) {
  clearLog("tie", "b");
  Engine engine;
  ASSERT_TRUE(engine.inputModules.discover(moduleSet("tie")));
  std::string path = movie("reopen", "E0 00\nC0 00\nselected 1\n");
  ASSERT_TRUE(openMovieStreams(engine, path).ok);
  MismHandle video = engine.videoStream.handle, audio = engine.audioStream.handle;
  // The log is cleared after the first open so that it starts with the second open's calls. Only
  // that prefix is compared.
  clearLog("tie", "b");
  ASSERT_TRUE(openMovieStreams(engine, path).ok);
  std::string expected =
      "close " + std::to_string(audio) + ";close " + std::to_string(video) + ";canOpen;";
  EXPECT_EQ(callLog("tie", "b").substr(0, expected.size()), expected);
}

// A new engine has no decoders or streams, a zero byte range and a search size of 5000 KB.
TEST(Engine, StartsEmpty) {
  Engine engine;
  EXPECT_EQ(engine.videoDecoder, nullptr);
  EXPECT_EQ(engine.audioExtractor, nullptr);
  EXPECT_EQ(engine.videoStream.handle, 0u);
  EXPECT_EQ(engine.audioStream.handle, 0u);
  EXPECT_EQ(engine.fromBytes, 0);
  EXPECT_EQ(engine.toBytes, 0);
  EXPECT_EQ(engine.searchSizeKB, 5000);
  EXPECT_EQ(movieLength(engine), 0u);
}

}  // namespace
}  // namespace brivane
