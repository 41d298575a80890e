// SPDX-License-Identifier: GPL-2.0-or-later
// iDCT module discovery, processor checks, timing and selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CpuFeatures.h"
#include "platform/UserMessages.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "video/IdctHost.h"

namespace brivane::video {
namespace {

namespace fs = std::filesystem;
using namespace brivane::platform;

// Directory of the built test modules, supplied by the build as a macro; programDirWith copies
// module files from here.
const std::string kModules = BRIVANE_TEST_IDCT_DIR;

// A program directory whose Plugins/ holds copies of the named test modules.
std::string programDirWith(const std::string& tag, const std::vector<std::string>& modules) {
  // Each test passes its own tag, so the Plugins folder that loadAll scans holds only the modules
  // listed here plus anything the test adds afterwards, such as the junk file.
  const std::string dir = test::freshTempDir(tag);
  fs::create_directories(dir + "/Plugins");
  for (const auto& m : modules)
    fs::copy_file(kModules + "/" + m + ".idct.plugin", dir + "/Plugins/" + m + ".idct.plugin");
  return dir;
}

class IdctHostTest : public ::testing::Test {
 protected:
  // Routing user messages into the sink lets tests check which information texts the host sent;
  // TearDown unhooks it before the fixture, and with it the sink, is destroyed.
  void SetUp() override { setUserMessages(&sink); }
  void TearDown() override { setUserMessages(nullptr); }
  test::RecordingMessageSink sink;
};

// Which function a selection points at: its marker.
int16_t markerOf(const IdctHost& host) {
  // The test modules' functions write their marker into the first coefficient, so a zeroed block
  // read back at index 0 shows which function the host has selected.
  int16_t block[64] = {};
  host.transform(block);
  return block[0];
}

// Feature words as the processor probe would report them; tests hand them to IdctHost::accepts
// directly or return them from a host's probe.
constexpr uint32_t kPentium4 =
    kCpuHasCpuid | kCpuHasCpuid2 | kCpuMmx | kCpuMmxExt | kCpuSse | kCpuSse2;
constexpr uint32_t kK6_2 = kCpuHasCpuid | kCpuHasCpuid2 | kCpuMmx | kCpu3dNow;
constexpr uint32_t kPentiumMmx = kCpuHasCpuid | kCpuHasCpuid2 | kCpuMmx;
constexpr uint32_t kAthlonXp =
    kCpuHasCpuid | kCpuHasCpuid2 | kCpuMmx | kCpuMmxExt | kCpuSse | kCpu3dNow | kCpu3dNowExt;

TEST_F(IdctHostTest, AcceptsOnlyFunctionsWhoseEveryExtensionIsPresent) {
  // The why texts name the requirement bits: 1 MMX, 2 integer SSE, 4 SSE, 8 SSE2, 16 3DNow!, and
  // 32 appears in 40 and 0x30. Bits 6 and up are ignored, so 64 and 0x80000000 count as plain
  // code.
  struct Case {
    uint32_t requirements;
    uint32_t featureWord;
    bool accepted;
    const char* why;
  } cases[] = {
      {0, 0, true, "plain code runs everywhere, even without CPUID"},
      {64, 0, true, "bits 6-31 are ignored: 64 counts as plain code"},
      {0x80000000u, kPentiumMmx, true, "a high bit alone is plain code too"},
      {2, kPentium4, false, "integer SSE alone is never accepted"},
      {2, kAthlonXp, false, "not even where integer SSE exists"},
      {3, kPentiumMmx, true, "MMX + integer SSE: integer SSE is not checked"},
      {1, kPentiumMmx, true, "MMX on an MMX processor"},
      {1, kCpuHasCpuid | kCpuHasCpuid2, false, "MMX on a processor without it"},
      {8, kPentium4, true, "SSE2 on a Pentium 4"},
      {8, kAthlonXp, false, "SSE2 on an Athlon XP"},
      {12, kPentium4, true, "SSE and SSE2, both present"},
      {40, kPentium4, false, "SSE2 and 3DNow!: the 3DNow! half would fault"},
      {40, kAthlonXp, false, "SSE2 and 3DNow!: the SSE2 half would fault"},
      {16, kK6_2, true, "3DNow! on a K6-2"},
      {17, kK6_2, true, "MMX and 3DNow! on a K6-2"},
      {20, kK6_2, false, "3DNow! and SSE on a K6-2"},
      {0x30, kAthlonXp, true, "3DNow! and its extensions"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IdctHost::accepts(c.requirements, c.featureWord), c.accepted) << c.why;
}

TEST_F(IdctHostTest, KeepsTheFunctionsTheProcessorCanRunInModuleOrder) {
  const std::string dir = programDirWith("idct-mixed", {"mixed"});
  // requirements of mixed: 2, 3, 64, 0, 12, 40, 16 (markers 100..106)
  struct Case {
    uint32_t featureWord;
    std::vector<int16_t> markers;
  } cases[] = {
      {kPentium4, {101, 102, 103, 104}},
      {kK6_2, {101, 102, 103, 106}},
      {0, {102, 103}},
  };
  for (const Case& c : cases) {
    // A null counter is enough here, since only the list of kept functions is checked.
    IdctHost host({[&] { return c.featureWord; }, nullptr});
    ASSERT_TRUE(host.loadAll(dir));
    std::vector<int16_t> markers;
    for (int32_t i = 0; i < host.count(); ++i) {
      int16_t block[64] = {};
      host.info(i).transform(block);
      markers.push_back(block[0]);
    }
    EXPECT_EQ(markers, c.markers) << "feature word " << c.featureWord;
  }
  // Usable functions were found in every case, so the host must not have sent the no-module
  // message.
  EXPECT_TRUE(sink.texts(test::RecordingMessageSink::Kind::Information).empty());
}

TEST_F(IdctHostTest, SkipsBrokenModulesAndReportsWhenNothingIsUsable) {
  struct Case {
    std::vector<std::string> modules;
    bool junkFile;
    const char* why;
  } cases[] = {
      {{}, false, "an empty Plugins folder"},
      {{"negative", "empty"}, false, "getCount answering -1 and 0"},
      {{"nulldescribe", "noentry"}, true, "null entries, no entry point, not a library"},
      {{"sse2only"}, false, "only functions the processor cannot run"},
  };
  for (const Case& c : cases) {
    // Clearing per case means each case must send exactly one no-module text of its own.
    sink.clear();
    const std::string dir = programDirWith("idct-none", c.modules);
    if (c.junkFile) std::ofstream(dir + "/Plugins/junk.idct.plugin") << "not a library";
    // A processor with MMX only, so that the sse2only module offers nothing runnable.
    IdctHost host({[] { return kPentiumMmx; }, nullptr});
    EXPECT_FALSE(host.loadAll(dir)) << c.why;
    EXPECT_EQ(host.count(), 0) << c.why;
    EXPECT_EQ(host.transformFunction(), nullptr) << c.why;
    // With nothing loaded, selection reports -1 instead of an index.
    EXPECT_EQ(host.selectByIndex(0), -1) << c.why;
    EXPECT_EQ(sink.texts(test::RecordingMessageSink::Kind::Information),
              std::vector<std::string>{kNoIdctPluginText})
        << c.why;
  }
  // A missing program directory behaves like an empty one.
  IdctHost host;
  EXPECT_FALSE(host.loadAll("/nonexistent/brivane"));
}

// A counter that replays the given readings, over and over.
IdctHost::Probes scriptedClock(std::vector<int64_t> readings) {
  // The readings and the cursor live in shared state, so every copy of the lambda advances the
  // same cursor. The modulo wraps the cursor, so the sequence repeats forever.
  auto state = std::make_shared<std::pair<std::vector<int64_t>, size_t>>(std::move(readings), 0);
  return {[] { return kPentium4; },
          [state] {
            auto& [values, next] = *state;
            return values[next++ % values.size()];
          }};
}

TEST_F(IdctHostTest, BenchmarkPicksTheFastestAndTheFirstOfEquals) {
  const std::string dir = programDirWith("idct-timed", {"timed"});
  // timed offers four functions (markers 200..203); two readings per function.
  struct Case {
    std::vector<int64_t> readings;
    int32_t selected;
    const char* why;
  } cases[] = {
      {{0, 50, 50, 80, 80, 90, 90, 140}, 2, "the fastest wins"},
      {{0, 30, 30, 40, 40, 50, 50, 60}, 1, "of equally fast functions the first wins"},
      {{0, 10, 10, 20, 20, 30, 30, 40}, 0, "all equal: function 0"},
      {{5, 0}, 2, "no counter: the first MMX function"},
  };
  for (const Case& c : cases) {
    IdctHost host(scriptedClock(c.readings));
    ASSERT_TRUE(host.loadAll(dir));
    EXPECT_EQ(host.currentIndex(), c.selected) << c.why;
    EXPECT_EQ(markerOf(host), 200 + c.selected) << c.why;
  }
}

TEST_F(IdctHostTest, NoCounterWithoutMmxFunctionsPicksTheFirst) {
  const std::string dir = programDirWith("idct-nocounter", {"mixed"});
  // On a processor without MMX only 64 and 0 remain; neither names MMX.
  IdctHost host({[] { return 0u; }, [] { return int64_t{0}; }});
  ASSERT_TRUE(host.loadAll(dir));
  EXPECT_EQ(host.currentIndex(), 0);
  EXPECT_EQ(markerOf(host), 102);
}

TEST_F(IdctHostTest, SelectByIndexUsesTheStoredChoiceOrFallsBackToTheBenchmark) {
  const std::string dir = programDirWith("idct-select", {"timed"});
  // Function 2 is the fastest on this clock.
  IdctHost host(scriptedClock({0, 50, 50, 80, 80, 90, 90, 140}));
  ASSERT_TRUE(host.loadAll(dir));
  ASSERT_EQ(host.currentIndex(), 2);

  EXPECT_EQ(host.selectByIndex(1), 1) << "a stored choice wins over a faster function";
  EXPECT_EQ(markerOf(host), 201);
  // selectByIndex returns the index it actually chose. The timed module offers four functions, so
  // 4 is past the end, and so is -1.
  EXPECT_EQ(host.selectByIndex(4), 2) << "an index past the list runs the benchmark again";
  EXPECT_EQ(markerOf(host), 202);
  EXPECT_EQ(host.selectByIndex(-1), 2);
}

TEST_F(IdctHostTest, BeginAndEndRunInPairsAroundEachTimedFunction) {
  const std::string dir = programDirWith("idct-hooks", {"timed"});
  IdctHost host;
  ASSERT_TRUE(host.loadAll(dir));
  SharedLibrary module;
  // The counts are read through a second load of the same module file. Four begins and four ends
  // after loadAll are one pair per timed function. host.begin and host.end must add exactly one
  // more pair.
  ASSERT_TRUE(module.load(dir + "/Plugins/timed.idct.plugin"));
  auto counts = reinterpret_cast<void (*)(int*, int*)>(module.symbol("testIdctHookCounts"));
  ASSERT_NE(counts, nullptr);
  int begins = 0, ends = 0;
  counts(&begins, &ends);
  EXPECT_EQ(begins, 4);
  EXPECT_EQ(ends, 4);
  host.begin();
  host.end();
  counts(&begins, &ends);
  EXPECT_EQ(begins, 5);
  EXPECT_EQ(ends, 5);
}

TEST_F(IdctHostTest, ModulesAreListedInFileNameOrder) {
  const std::string dir = programDirWith("idct-order", {"timed", "mixed"});
  // With a zero counter the selection does not matter. Mixed contributes four functions on a
  // Pentium 4 (markers 101 to 104), so index 4 is the first function of timed.
  IdctHost host({[] { return kPentium4; }, [] { return int64_t{0}; }});
  ASSERT_TRUE(host.loadAll(dir));
  ASSERT_EQ(host.count(), 8);
  int16_t first[64] = {}, fifth[64] = {};
  host.info(0).transform(first);
  host.info(4).transform(fifth);
  EXPECT_EQ(first[0], 101) << "mixed sorts before timed";
  EXPECT_EQ(fifth[0], 200);
}

}  // namespace
}  // namespace brivane::video
