// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli on a DVD folder as a user runs it: the titles and chapters info
// lists, the sound of a title against the sound of its VOBs joined in cell
// order, one file per chapter, and the encrypted disc's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/plugins/dvd/DvdFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/tools/CliProcess.h"

namespace brivane::test {
namespace {

std::string fixtureIfo() { return fixtureDir() + "dvd/VIDEO_TS/VIDEO_TS.IFO"; }

// The sample bytes of a WAV file written by the rip (its "data" chunk).
DiscBytes wavSamples(const std::string& path) {
  const DiscBytes wav = readBytes(path);
  // A RIFF file opens with a 12-byte header; after that come chunks, each with a 4-byte id and a
  // 4-byte little-endian size.
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size =
        wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t{wav[at + 7]} << 24;
    if (std::equal(wav.begin() + at, wav.begin() + at + 4, "data"))
      return DiscBytes(wav.begin() + at + 8, wav.begin() + at + 8 + size);
    // An odd-sized chunk has one pad byte: a chunk of size 17 advances the walk by 8 + 17 + 1 = 26
    // bytes.
    at += 8 + size + (size & 1);
  }
  // An empty result when no "data" chunk is found.
  return {};
}

TEST(DvdCli, InfoListsTitlesAndTheChosenTitlesChapters) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int chosen;
  };
  // In the fixture, title 2 (about 2.4 s) is longer than title 1 (about 1.0 s), so the default
  // choice is 2.
  const Case cases[] = {
      {"the longest title by default", {"info", "--json", fixtureIfo()}, 2},
      {"--title", {"info", "--json", "--title", "1", fixtureIfo()}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun run = runCli(c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["module"], "DVD Video MISM");
    ASSERT_EQ(j["titles"].size(), 2u);
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(j["titles"][t]["number"], t + 1);
      // Only the chosen title is flagged: for a default run, title 1 compares false and title 2
      // compares true.
      EXPECT_EQ(j["titles"][t]["chosen"], t + 1 == c.chosen);
    }
    EXPECT_NEAR(j["titles"][0]["durationSeconds"].get<double>(), 1.0, 0.08);
    EXPECT_NEAR(j["titles"][1]["durationSeconds"].get<double>(), 2.4, 0.08);
    // Title 2 has two chapters and title 1 has one.
    ASSERT_EQ(j["chapters"].size(), c.chosen == 2 ? 2u : 1u);
    EXPECT_EQ(j["chapters"][0]["startSeconds"], 0.0);
    if (c.chosen == 2) {
      EXPECT_EQ(j["chapters"][1]["number"], 2);
      // On the rip's time line: 1.2 s of the first cell's pictures, and its
      // sound starts 0.535 s after its first pack.
      EXPECT_NEAR(j["chapters"][1]["startSeconds"].get<double>(), 1.75, 0.01);
    }
    EXPECT_EQ(j["streams"][1]["name"], "AC-3 stereo, 192 kbit/s, English (track 0x80)");
  }
  const CliRun text = runCli({"info", "--title", "2", fixtureIfo()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The text form lists title 1 first, with a duration that begins at 0:00:01.
  EXPECT_NE(text.out.find("Titles:\n   1  0:00:01."), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("2 chapters  (read)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Chapters of title 2:"), std::string::npos) << text.out;

  // Asking for a title past the last one fails, and the message gives the range that does exist.
  const CliRun missing = runCli({"info", "--title", "3", fixtureIfo()});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err.find("This DVD has no title 3; it has titles 1 to 2."), std::string::npos)
      << missing.err;
}

TEST(DvdCli, TitleSoundEqualsItsVobsJoinedInCellOrder) {
  // The same bytes a user would get by joining the cells' VOB pieces by hand,
  // read by the program-stream module: the sound must be the same to the sample.
  const std::string f = fixtureDir() + "dvd/VIDEO_TS";
  const DiscBytes ifo = readBytes(f + "/VTS_01_0.IFO");
  const DiscBytes vob = readBytes(f + "/VTS_01_1.VOB");
  const std::string dir = freshTempDir("dvd-rip");
  // The cells of program chain 2, in their listed order, copied from the VOB into one plain
  // program-stream file.
  writeBytes(dir + "/joined.vob", bytesOfCells(vob, cellsOf(ifo, 2)));
  // The two modules may list the sound streams in another order.
  auto trackOf = [](std::vector<std::string> args, int id, int sub) {
    const auto j = nlohmann::json::parse(runCli(args).out);
    for (const auto& s : j["streams"])
      if (s["streamId"] == id && s["subStreamId"] == sub)
        return std::to_string(s["index"].get<int>());
    return std::string("none");
  };
  // Both sound streams of the fixture: AC-3 in private stream 0xBD, sub-stream 0x80, and MPEG
  // audio in stream 0xC0.
  for (auto [id, sub] : {std::pair{0xBD, 0x80}, std::pair{0xC0, 0}}) {
    SCOPED_TRACE(id);
    // The stream id is part of the output name, so the two streams' rips land in different files;
    // the rip adds "0.wav" to each.
    const std::string a = "title" + std::to_string(id), b = "joined" + std::to_string(id);
    const CliRun title = runCli({"rip", "-q", "--audio-track",
                                 trackOf({"info", "--json", "--title", "2", fixtureIfo()}, id, sub),
                                 "--out", dir + "/" + a, "--title", "2", fixtureIfo()});
    ASSERT_EQ(title.exitCode, 0) << title.err;
    const CliRun joined = runCli({"rip", "-q", "--audio-track",
                                  trackOf({"info", "--json", dir + "/joined.vob"}, id, sub),
                                  "--out", dir + "/" + b, dir + "/joined.vob"});
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    const DiscBytes fromTitle = wavSamples(dir + "/" + a + "0.wav");
    // At least the 2.4 s of the two cells' sound.
    EXPECT_GT(static_cast<double>(fromTitle.size()) / 4 / 48000, 2.35);
    EXPECT_TRUE(fromTitle == wavSamples(dir + "/" + b + "0.wav"));
  }
}

TEST(DvdCli, OneFilePerChapterLaidEndToEndIsTheTitle) {
  const std::string dir = freshTempDir("dvd-chapters");
  // With no --title, this rips the default title, which is title 2 with its two chapters.
  const CliRun whole = runCli({"rip", "-q", "--out", dir + "/whole", fixtureIfo()});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const CliRun split =
      runCli({"rip", "-q", "--split-chapters", "--out", dir + "/chapter", fixtureIfo()});
  ASSERT_EQ(split.exitCode, 0) << split.err;
  const DiscBytes first = wavSamples(dir + "/chapter0.wav");
  const DiscBytes second = wavSamples(dir + "/chapter1.wav");
  // Two chapters give exactly two files, numbered from 0.
  EXPECT_FALSE(std::filesystem::exists(dir + "/chapter2.wav"));
  // Chapter 1 is part a's cell: its file holds what a rip of that cell
  // alone holds, up to the join on the time line (within an audio frame).
  const std::string f = fixtureDir() + "dvd/VIDEO_TS";
  const std::vector<CellSectors> cells = cellsOf(readBytes(f + "/VTS_01_0.IFO"), 2);
  // Only the first cell, on its own, as a plain program-stream file.
  writeBytes(dir + "/a.vob", bytesOfCells(readBytes(f + "/VTS_01_1.VOB"), {cells[0]}));
  ASSERT_EQ(runCli({"rip", "-q", "--out", dir + "/a", dir + "/a.vob"}).exitCode, 0);
  // The lengths may differ by up to 0.04 s, because the two rips cut the time line at different
  // places.
  EXPECT_NEAR(static_cast<double>(first.size()) / 4 / 48000,
              static_cast<double>(wavSamples(dir + "/a0.wav").size()) / 4 / 48000, 0.04);
  DiscBytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  // The chapter files joined in order must equal the whole rip byte for byte.
  EXPECT_TRUE(joined == wavSamples(dir + "/whole0.wav")) << "nothing lost or doubled at the cut";

  const CliRun notDvd =
      runCli({"rip", "-q", "--split-chapters", "--out", dir + "/x", fixtureDir() + "mpeg2-ps.mpg"});
  EXPECT_NE(notDvd.exitCode, 0);
  EXPECT_NE(notDvd.err.find("--split-chapters needs a DVD title"), std::string::npos) << notDvd.err;
}

TEST(DvdCli, ImageListsAndRipsAsItsFolder) {
  const std::string iso = fixtureDir() + "dvd.iso";
  const std::string dir = freshTempDir("dvd-iso");
  for (const char* title : {"1", "2"}) {
    SCOPED_TRACE(title);
    const CliRun folder = runCli({"info", "--json", "--title", title, fixtureIfo()});
    const CliRun image = runCli({"info", "--json", "--title", title, iso});
    ASSERT_EQ(image.exitCode, 0) << image.err;
    // Only these four fields are compared; any other fields in the JSON are left out of the
    // comparison.
    auto facts = [](const std::string& out) {
      auto j = nlohmann::json::parse(out);
      return nlohmann::json{j["module"], j["titles"], j["chapters"], j["streams"]};
    };
    EXPECT_EQ(facts(image.out), facts(folder.out));
    for (auto [name, path] : {std::pair{"folder", fixtureIfo()}, std::pair{"image", iso}}) {
      const CliRun rip = runCli({"rip", "-q", "--split-chapters", "--title", title, "--out",
                                 dir + "/" + name + title + "-", path});
      ASSERT_EQ(rip.exitCode, 0) << rip.err;
    }
    for (const char* chapter : {"0", "1"}) {
      const std::string a = dir + "/folder" + title + "-" + chapter + ".wav";
      const std::string b = dir + "/image" + title + "-" + chapter + ".wav";
      // Title 1 has one chapter, so its "-1" file exists for neither source; the check only needs
      // the folder and the image to agree.
      EXPECT_EQ(std::filesystem::exists(a), std::filesystem::exists(b));
      if (std::filesystem::exists(a)) {
        EXPECT_TRUE(readBytes(a) == readBytes(b)) << b;
      }
    }
  }
  // A real image file, but one without a VIDEO_TS folder in it.
  const CliRun empty = runCli({"info", fixtureDir() + "no-video-ts.iso"});
  EXPECT_NE(empty.exitCode, 0);
  EXPECT_NE(empty.err.find("no-video-ts.iso holds no VIDEO_TS folder that can be read: it is no "
                           "image of a DVD-Video disc."),
            std::string::npos)
      << empty.err;
}

TEST(DvdCli, EncryptedDiscIsNamed) {
  const std::string folder = copyDvdFolder("dvd-cli-scrambled");
  DiscBytes vob = readBytes(folder + "/VTS_01_1.VOB");
  // Walks the VOB one 2048-byte sector (one pack) at a time.
  for (size_t s = 0; s + 2048 <= vob.size(); s += 2048) {
    // The MPEG-2 pack header is 14 bytes, plus the stuffing length held in the low three bits of
    // byte 13; the PES packet starts after that.
    const size_t pes = s + 14 + (vob[s + 13] & 7);
    // Only video (0xE0) and private stream 1 (0xBD) packets are marked; 0x30 sets both PES
    // scrambling-control bits in the packet's first flag byte.
    if (vob[pes + 3] == 0xE0 || vob[pes + 3] == 0xBD) vob[pes + 6] |= 0x30;
  }
  writeBytes(folder + "/VTS_01_1.VOB", vob);
  // Even the info command fails on this copy, because reading the streams already runs into the
  // marked packets.
  const CliRun run = runCli({"info", folder + "/VIDEO_TS.IFO"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("This DVD is encrypted; Brivane reads unencrypted discs and folders"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace brivane::test
