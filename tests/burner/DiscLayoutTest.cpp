// SPDX-License-Identifier: GPL-2.0-or-later
// Track layout of an audio CD: tracks back to back at the nearest frame,
// short files folded into a neighbour, only the end padded, and the limits.
#include <gtest/gtest.h>

#include "burner/CdAudio.h"
#include "burner/CueSheet.h"
#include "burner/DiscLayout.h"

using namespace brivane::burner;

namespace {
constexpr int64_t S = kSamplesPerSector;  // sample frames in a sector
// 300 sectors, the length that makes a 4-second track.
constexpr int64_t T = 300 * S;            // a 4-second track
}  // namespace

// Inputs are file lengths in sample frames; expected starts and lengths are in sectors. For
// example {T + 10, T}: the second file begins 10 frames past sector 300, so it starts at 300. The
// total of 2T + 10 frames needs 601 sectors, track 2 gets 301, and S - 10 frames of padding fill
// the end.
TEST(DiscLayout, TracksStartAtTheFrameNearestTheirFile) {
  struct Case {
    const char* what;
    std::vector<int64_t> files;
    std::vector<int64_t> starts;  // sectors
    std::vector<int64_t> lengths;
    int64_t padding;
  } cases[] = {
      {"one file of whole sectors", {T}, {0}, {300}, 0},
      {"one file, end padded", {T + 1}, {0}, {301}, S - 1},
      {"whole sectors back to back", {T, 2 * T}, {0, 300}, {300, 600}, 0},
      {"second file starts just after a boundary: earlier frame",
       {T + 10, T},
       {0, 300},
       {300, 301},
       S - 10},
      {"second file starts just before a boundary: later frame",
       {T + S - 10, T},
       {0, 301},
       {301, 300},
       10},
      {"a tie goes to the later frame", {T + S / 2, T}, {0, 301}, {301, 300}, S / 2},
      {"a short file plays at the end of the track before",
       {T, S * 75, T},
       {0, 375},
       {375, 300},
       0},
      {"a short first file plays at the start of the next", {S * 75, T}, {0}, {375}, 0},
      {"empty files leave no track", {T, 0, 0, T}, {0, 300}, {300, 300}, 0},
      {"a disc under 4 seconds is padded to 4", {S * 10}, {0}, {300}, S * 290},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscLayout layout = layoutDisc(c.files);
    ASSERT_EQ(layout.tracks.size(), c.starts.size());
    int64_t total = 0;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(layout.tracks[i].startSector, c.starts[i]) << "track " << i + 1;
      EXPECT_EQ(layout.tracks[i].sectors, c.lengths[i]) << "track " << i + 1;
      // Each track must begin where the one before it ends, starting from sector 0.
      EXPECT_EQ(layout.tracks[i].startSector, total) << "tracks are back to back";
      total += layout.tracks[i].sectors;
    }
    EXPECT_EQ(total, layout.dataSectors);
    EXPECT_EQ(layout.paddingFrames, c.padding);
    // Sectors hold exactly the sound plus the end padding, with no gaps between files.
    EXPECT_EQ(layout.dataSectors * S, layout.soundFrames + layout.paddingFrames);
    // The whole disc adds 150 sectors of pregap to the data.
    EXPECT_EQ(layout.discSectors(), layout.dataSectors + 150);
  }
}

TEST(DiscLayout, CapacityAndTrackCountAreRefusedWithAReason) {
  // 80 minutes at 75 sectors per second is 360000 sectors.
  const int64_t eighty = 80 * 60 * 75;
  struct Case {
    const char* what;
    std::vector<int64_t> files;
    const char* reason;  // empty: fits
  } cases[] = {
      {"80 minutes with the pregap fit exactly", {(eighty - 150) * S}, ""},
      {"one sample more does not",
       {(eighty - 150) * S + 1},
       "plays 80:01 but the disc holds 80:00"},
      {"99 tracks fit", std::vector<int64_t>(99, T), ""},
      {"100 do not", std::vector<int64_t>(100, T), "at most 99 tracks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why = checkCapacity(layoutDisc(c.files), eighty);
    // An empty reason means the layout fits, and checkCapacity must return an empty string.
    if (*c.reason == 0)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(CueSheet, NamesTheBinaryAndEveryTrackWithItsTitles) {
  // Track 2 starts at sector 300, which is 00:04:00 in minutes, seconds and frames. Only track 1
  // carries the PREGAP line, and double quotes in the title become single quotes.
  DiscLayout layout = layoutDisc({T + 10, 2 * T});
  DiscText text{"My \"Movie\"", "Brivane", {"AudioOut0", "AudioOut1"}};
  EXPECT_EQ(makeCueSheet(layout, "disc.bin", text),
            "PERFORMER \"Brivane\"\n"
            "TITLE \"My 'Movie'\"\n"
            "FILE \"disc.bin\" BINARY\n"
            "  TRACK 01 AUDIO\n"
            "    TITLE \"AudioOut0\"\n"
            "    PERFORMER \"Brivane\"\n"
            "    PREGAP 00:02:00\n"
            "    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n"
            "    TITLE \"AudioOut1\"\n"
            "    PERFORMER \"Brivane\"\n"
            "    INDEX 01 00:04:00\n");
  // Long texts are cut at a character, never inside one.
  std::string title = std::string(79, 'a') + "\xC3\xA9";
  // The 81-byte title loses both of its last two bytes, so 79 bytes remain and the cut never
  // splits that two-byte sequence.
  EXPECT_EQ(cueText(title), std::string(79, 'a'));
  // Only the directory and the last extension are removed.
  EXPECT_EQ(titleFromPath("/music/Part 1.final.wav"), "Part 1.final");
}
