// SPDX-License-Identifier: GPL-2.0-or-later
// The disc model on the fixture disc: its titles, their durations and
// chapters, and which title a path chooses.
#include <gtest/gtest.h>

#include <string>

#include "dvdinfo/DvdDisc.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {
namespace {

std::string fixtureFolder() { return fixtureDir() + "dvd/VIDEO_TS"; }

TEST(DvdDisc, TitlesChaptersAndTheTitleChosen) {
  const std::string f = fixtureFolder();
  struct Case {
    const char* what;
    std::string path;
    int chosenNumber;  // 0: the whole title set
  };
  const Case cases[] = {
      {"the longest title of the disc, although it is not the first", f + "/VIDEO_TS.IFO", 2},
      {"the title asked for", f + "/VIDEO_TS.IFO#title=1", 1},
      {"the longest program chain of the set", f + "/VTS_01_0.IFO", 2},
      {"a program chain asked for", f + "/VTS_01_0.IFO#title=1", 1},
      {"a set's first VOB: the whole set", f + "/VTS_01_1.VOB", 0},
      {"an image of the disc: as its title table", fixtureDir() + "dvd.iso", 2},
      {"a title of an image", fixtureDir() + "dvd.iso#title=1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dvd::DvdDisc disc;
    std::string error;
    ASSERT_TRUE(dvd::readDvdDisc(c.path, disc, &error)) << error;
    ASSERT_EQ(disc.titles.size(), 2u);
    EXPECT_EQ(disc.title().number, c.chosenNumber);
    // Part c (1 s) alone, then parts a and b (1.2 s each), a chapter each.
    EXPECT_NEAR(disc.titles[0].durationMs, 1000, 80);
    EXPECT_NEAR(disc.titles[1].durationMs, 2400, 80);
    ASSERT_EQ(disc.titles[1].chapters.size(), 2u);
    const dvd::DvdChapter& second = disc.titles[1].chapters[1];
    EXPECT_EQ(second.startBytes, disc.titles[1].chapters[0].durationMs > 0
                                     ? int64_t{disc.titles[1].runs[0].sectors} * 2048
                                     : -1);
    EXPECT_NEAR(second.startMs, 1200, 80);
  }
  dvd::DvdDisc disc;
  std::string error;
  EXPECT_FALSE(dvd::readDvdDisc(f + "/VIDEO_TS.IFO#title=3", disc, &error));
  EXPECT_EQ(error, "This DVD has no title 3; it has titles 1 to 2.");
}

}  // namespace
}  // namespace brivane::test
