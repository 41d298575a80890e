// SPDX-License-Identifier: GPL-2.0-or-later
// Cue sheets as burning programs write them, and the ways they go wrong:
// the lines the reader takes, and one message for each refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plugins/common/CueSheet.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {
namespace {

// Binary mode writes "\r\n" and "\n" exactly as given; the temporary stream closes at the end of
// the statement, before any reader opens the file.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(CueSheet, ReadsTracksFromTheLinesThatPlaceThem) {
  // The sheet mixes a byte order mark, CRLF and bare LF line ends, lower-case keywords and modes,
  // a quoted name with a blank and an unquoted absolute name, to show that each is taken.
  const std::string sheet =
      "\xEF\xBB\xBFREM written by a burning program\r\n"
      "TITLE \"A Video CD\"\r\n"
      "file \"my disc.bin\" binary\r\n"
      "  TRACK 01 mode2/2352\r\n"
      "    FLAGS DCP\r\n"
      "    INDEX 01 00:00:00\r\n"
      "  TRACK 02 MODE2/2352\r\n"
      "    PREGAP 00:02:00\r\n"
      "    INDEX 00 00:20:00\r\n"
      "    INDEX 01 01:02:74\r\n"
      "FILE /discs/audio.bin BINARY\n"
      "  TRACK 03 AUDIO\n"
      "    INDEX 01 00:00:00\n";
  mism::CueSheet cue;
  std::string why;
  // "/home/u" is the directory against which relative FILE names are resolved.
  ASSERT_TRUE(mism::parseCueSheet(sheet, "/home/u", cue, why)) << why;
  ASSERT_EQ(cue.tracks.size(), 3u);
  EXPECT_EQ(cue.tracks[0].file, "/home/u/my disc.bin");
  // The mode written "mode2/2352" comes back in upper case.
  EXPECT_EQ(cue.tracks[0].mode, "MODE2/2352");
  // Taken from INDEX 01 01:02:74, not from PREGAP or INDEX 00: (1 * 60 + 2) * 75 + 74 = 4724
  // sectors.
  EXPECT_EQ(cue.tracks[1].startSector, (1 * 60 + 2) * 75 + 74);
  EXPECT_EQ(cue.tracks[2].file, "/discs/audio.bin") << "an absolute name stays as it is";
  EXPECT_EQ(cue.tracks[2].sectorBytes, 2352);
  // True because tracks 1 and 2 are MODE2/2352.
  EXPECT_TRUE(cue.hasMode2Raw());
}

TEST(CueSheet, MalformedSheetsAreRefusedWithTheLineAndWhat) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  // Messages name the line where one line is at fault, and no line for checks made over the whole
  // sheet (no track, no INDEX 01); the binary case passes a length of 20 so that the two NUL bytes
  // after the 18 text bytes stay in the string.
  const Case cases[] = {
      {"no track at all", "REM nothing\n", "The cue sheet lists no track."},
      {"binary bytes", std::string("FILE a.bin BINARY\n\0\0", 20),
       "This is no cue sheet: it is not a short text."},
      {"a track before its file", "TRACK 01 MODE2/2352\n",
       "Line 1 of the cue sheet: TRACK comes before any FILE."},
      {"an index before its track", "FILE a.bin BINARY\nINDEX 01 00:00:00\n",
       "Line 2 of the cue sheet: INDEX comes before any TRACK."},
      {"an open quote", "FILE \"a.bin BINARY\n",
       "Line 1 of the cue sheet: a quoted name is not closed."},
      {"an unknown mode", "FILE a.bin BINARY\nTRACK 01 MODE3/2352\n",
       "Line 2 of the cue sheet: \"MODE3/2352\" is no track mode."},
      {"track 0", "FILE a.bin BINARY\nTRACK 00 AUDIO\n",
       "Line 2 of the cue sheet: \"00\" is no track number (1 to 99)."},
      {"75 frames", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n",
       "Line 3 of the cue sheet: \"00:00:75\" is no time (minutes:seconds:frames, 75 frames a "
       "second)."},
      {"falling track numbers",
       "FILE a.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n",
       "Line 4 of the cue sheet: track 1 follows track 2; the numbers must rise."},
      {"a track that starts before the one before it",
       "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
       "Line 5 of the cue sheet: track 2 starts before the track before it."},
      {"a track without INDEX 01", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n",
       "Track 1 of the cue sheet has no INDEX 01."},
  };
  // SCOPED_TRACE labels each failure with the case's description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mism::CueSheet cue;
    std::string why;
    // Only the text is parsed here, so the base directory "." never touches a file.
    EXPECT_FALSE(mism::parseCueSheet(c.text, ".", cue, why));
    EXPECT_EQ(why, c.message);
  }
}

TEST(CueSheet, ImagesAreCheckedAgainstTheSheet) {
  // Each run gets a new directory, so no image from an earlier run is found.
  const std::string dir = freshTempDir("cue-sheet");
  const std::string twoTracks =
      "FILE \"vcd.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
      "TRACK 02 MODE2/2352\nINDEX 01 00:00:10\n";
  struct Case {
    const char* what;
    std::string sheet;
    size_t binBytes;      // 0: no vcd.bin
    std::string message;  // empty: accepted
  };
  // In twoTracks, track 2 starts at 00:00:10, sector 10: 12 whole sectors are accepted, while 12
  // sectors less 100 bytes and 8 sectors both get the same message about track 2.
  const Case cases[] = {
      {"whole sectors after the last track's start", twoTracks, 12 * 2352, ""},
      {"a Windows path: the image beside the sheet",
       "FILE \"C:\\Discs\\vcd.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", 2352, ""},
      {"the image is missing", twoTracks, 0, "The cue sheet names vcd.bin, which is not there."},
      {"cut inside a sector", twoTracks, 12 * 2352 - 100,
       "vcd.bin ends inside track 2 of the cue sheet: the image is cut short."},
      {"cut before the last track", twoTracks, 8 * 2352,
       "vcd.bin ends inside track 2 of the cue sheet: the image is cut short."},
      {"audio tracks only", "FILE vcd.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 2352,
       "The cue sheet lists only audio tracks: it is the image of an audio CD, not of a Video CD."},
      {"data, but no raw Mode 2", "FILE vcd.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
       2048,
       "The cue sheet lists no track of raw Mode 2 sectors (MODE2/2352): it is no image of a Video "
       "CD."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The image from the previous case is removed first, so a case with binBytes 0 really finds
    // none.
    std::filesystem::remove(dir + "/vcd.bin");
    if (c.binBytes) writeText(dir + "/vcd.bin", std::string(c.binBytes, '\0'));
    writeText(dir + "/vcd.cue", c.sheet);
    mism::CueSheet cue;
    std::string why;
    // readCueSheet succeeds exactly when the case expects no message.
    EXPECT_EQ(mism::readCueSheet(dir + "/vcd.cue", cue, why), c.message.empty());
    EXPECT_EQ(why, c.message);
    if (c.message.empty()) {
      // An accepted sheet's FILE name is resolved to the image inside dir.
      EXPECT_EQ(cue.tracks[0].file, dir + "/vcd.bin");
    }
  }
  // The fixture image that libcdio reads as a drive.
  mism::CueSheet cue;
  std::string why;
  ASSERT_TRUE(mism::readCueSheet(fixtureDir() + "vcd-image.cue", cue, why)) << why;
  ASSERT_EQ(cue.tracks.size(), 2u);
  // Track 2 of the fixture starts at sector 22.
  EXPECT_EQ(cue.tracks[1].startSector, 22);
}

}  // namespace
}  // namespace brivane::test
