// SPDX-License-Identifier: GPL-2.0-or-later
// The DVD module as the host sees it: which names it takes, which title it
// reads, the bytes of that title in cell order across VOB files, its stream
// list, palette and duration, damaged and encrypted copies.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "plugins/dvd/DvdStreams.h"
#include "tests/plugins/ModuleHarness.h"
#include "tests/plugins/dvd/DvdFolder.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {
namespace {

std::string fixtureFolder() { return fixtureDir() + "dvd/VIDEO_TS"; }

TEST(DvdModule, RecordNamesTheModuleAndStartsWithoutError) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->version, 272u);
  EXPECT_STREQ(m->name, "DVD Video MISM");
  ASSERT_NE(m->identity, nullptr);
  EXPECT_EQ(m->identity->fourcc, 0x44564420u);
  ASSERT_NE(m->subpictureColours, nullptr);
  EXPECT_EQ(m->lastError(), nullptr);
}

TEST(DvdModule, WhichNamesItTakes) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  // The same disc under lower-case names, as some copies and mounts show it.
  const std::string lower = copyDvdFolder("dvd-lower", "video_ts");
  for (const auto& e : std::filesystem::directory_iterator(lower)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::filesystem::rename(e.path(), lower + "/" + name);
  }
  // An IFO name in a folder whose files are no DVD.
  const std::string fake = freshTempDir("dvd-fake");
  writeBytes(fake + "/VIDEO_TS.IFO", DiscBytes(4096, 0x55));
  writeBytes(fake + "/VTS_01_0.IFO", DiscBytes(4096, 0x55));
  writeBytes(fake + "/VTS_01_1.VOB", DiscBytes(4096, 0x55));
  const std::string f = fixtureFolder();
  struct Case {
    const char* what;
    std::string path;
    bool taken;
  };
  const Case cases[] = {
      {"the disc's title table", f + "/VIDEO_TS.IFO", true},
      {"its backup copy", f + "/VIDEO_TS.BUP", true},
      {"a title set", f + "/VTS_01_0.IFO", true},
      {"a title set's backup", f + "/VTS_01_0.BUP", true},
      {"the first VOB of a set: the whole set", f + "/VTS_01_1.VOB", true},
      {"a title chosen behind the name", f + "/VIDEO_TS.IFO#title=1", true},
      {"lower-case names", lower + "/video_ts.ifo", true},
      {"a lower-case VOB", lower + "/vts_01_1.vob", true},
      {"a title set that is not there", f + "/VTS_02_0.IFO", false},
      {"a VOB other than the first stays a file", f + "/VTS_01_2.VOB", false},
      {"a menu VOB", f + "/VIDEO_TS.VOB", false},
      {"a lone DVD-style VOB", fixtureDir() + "dvd-two-ac3.vob", false},
      {"a program stream", fixtureDir() + "mpeg2-ps.mpg", false},
      {"IFO names over bytes that are no IFO", fake + "/VIDEO_TS.IFO", false},
      {"a VOB beside no readable IFO", fake + "/VTS_01_1.VOB", false},
      {"a malformed title choice", f + "/VIDEO_TS.IFO#title=x", false},
      {"an image of the disc", fixtureDir() + "dvd.iso", true},
      {"an image with a title chosen", fixtureDir() + "dvd.iso#title=1", true},
      // Taken, so that the user learns from this module what is wrong.
      {"an image without a VIDEO_TS folder", fixtureDir() + "no-video-ts.iso", true},
      {"an image that is not there", fixtureDir() + "missing.iso", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t priority = 0;
    EXPECT_EQ(m->canOpen(c.path.c_str(), &priority) != 0, c.taken);
    // Above the program-stream module, which takes VOB files too.
    EXPECT_EQ(priority, c.taken ? 6u : 0u);
  }
}

TEST(DvdModule, ReadsTheTitlesCellsInTheirOrder) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  const std::string f = fixtureFolder();
  const DiscBytes ifo = readBytes(f + "/VTS_01_0.IFO");
  const DiscBytes vob = readBytes(f + "/VTS_01_1.VOB");

  // The title's cells listed out of file order: part b's cell first.
  const std::string swapped = copyDvdFolder("dvd-swapped");
  DiscBytes crafted = ifo;
  const size_t pgc = pgcOffset(crafted, 2);
  ASSERT_EQ(crafted[pgc + 3], 2) << "the fixture's title 2 has two cells";
  const size_t playback = pgc + (size_t{crafted[pgc + 0xE8]} << 8 | crafted[pgc + 0xE9]);
  const size_t position = pgc + (size_t{crafted[pgc + 0xEA]} << 8 | crafted[pgc + 0xEB]);
  std::swap_ranges(crafted.begin() + playback, crafted.begin() + playback + 24,
                   crafted.begin() + playback + 24);
  std::swap_ranges(crafted.begin() + position, crafted.begin() + position + 4,
                   crafted.begin() + position + 4);
  writeBytes(swapped + "/VTS_01_0.IFO", crafted);
  writeBytes(swapped + "/VTS_01_0.BUP", crafted);

  // The set's VOB cut in two files in the middle of title 2's first cell.
  const std::string split = copyDvdFolder("dvd-split");
  const std::vector<CellSectors> title2 = cellsOf(ifo, 2);
  const size_t cut = (title2[0].first + 5) * size_t{2048};
  writeBytes(split + "/VTS_01_1.VOB", DiscBytes(vob.begin(), vob.begin() + cut));
  writeBytes(split + "/VTS_01_2.VOB", DiscBytes(vob.begin() + cut, vob.end()));

  struct Case {
    const char* what;
    std::string path;
    DiscBytes expected;
  };
  const Case cases[] = {
      {"title 2: cells of parts a and b", f + "/VIDEO_TS.IFO", bytesOfCells(vob, title2)},
      {"title 1: the cell of part c", f + "/VIDEO_TS.IFO#title=1",
       bytesOfCells(vob, cellsOf(ifo, 1))},
      {"a set's first VOB: the set's VOB files whole", f + "/VTS_01_1.VOB", vob},
      {"cells listed out of file order are read as listed", swapped + "/VIDEO_TS.IFO",
       bytesOfCells(vob, {title2[1], title2[0]})},
      {"a title across two VOB files", split + "/VIDEO_TS.IFO", bytesOfCells(vob, title2)},
      {"an image: title 2 as in its folder", fixtureDir() + "dvd.iso", bytesOfCells(vob, title2)},
      {"an image: title 1 as in its folder", fixtureDir() + "dvd.iso#title=1",
       bytesOfCells(vob, cellsOf(ifo, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.expected.empty());
    const DiscBytes got = readThroughModule(*m, c.path);
    EXPECT_EQ(got.size(), c.expected.size());
    EXPECT_TRUE(got == c.expected);
    const MismHandle h = m->open(c.path.c_str());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(m->getLength(h), c.expected.size());
    m->close(h);
  }
}

TEST(DvdModule, TwoHandlesSeekAndReadApart) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  const std::string path = fixtureFolder() + "/VIDEO_TS.IFO";
  const DiscBytes whole = readThroughModule(*m, path);
  ASSERT_GT(whole.size(), 200000u);
  const MismHandle a = m->open(path.c_str()), b = m->open(path.c_str());
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Positions inside a sector, across a chunk, and the very end.
  for (uint64_t at : {uint64_t{5}, uint64_t{131071}, uint64_t{whole.size() - 3}}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(m->seek(a, static_cast<uint32_t>(at), 0), MISM_DONE);
    unsigned char got[10];
    const uint32_t n = m->read(a, got, sizeof got);
    ASSERT_EQ(n, std::min<uint64_t>(10, whole.size() - at));
    EXPECT_EQ(std::memcmp(got, whole.data() + at, n), 0);
    uint64_t told = 0;
    ASSERT_EQ(m->tell(a, &told), MISM_DONE);
    EXPECT_EQ(told, at + n);
    // The other handle has not moved.
    ASSERT_EQ(m->tell(b, &told), MISM_DONE);
    EXPECT_EQ(told, 0u);
  }
  EXPECT_EQ(m->read(a, nullptr, 0), 0u);
  EXPECT_NE(m->seek(a, static_cast<uint32_t>(whole.size() + 1), 0), MISM_DONE);
  m->close(a);
  unsigned char first[4];
  ASSERT_EQ(m->read(b, first, 4), 4u);
  EXPECT_EQ(first[3], 0xBA);
  m->close(b);
}

TEST(DvdModule, StreamListNamesDurationAndPalette) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  // The fixture's title 2 with a French subpicture stream 0x21 switched on,
  // so that its palette is handed over.
  const std::string folder = copyDvdFolder("dvd-subpicture");
  DiscBytes ifo = readBytes(folder + "/VTS_01_0.IFO");
  const size_t pgc = pgcOffset(ifo, 2);
  ifo.at(pgc + 0x1C) = 0x81;  // present; stream 1 for 4:3
  ifo.at(0x254) = 0;          // one subpicture stream in the set, French
  ifo.at(0x255) = 1;
  ifo.at(0x256) = 0x01;  // coded by language
  ifo.at(0x258) = 'f';
  ifo.at(0x259) = 'r';
  writeBytes(folder + "/VTS_01_0.IFO", ifo);

  MismStreamList list;
  std::memset(&list, 0, sizeof list);
  ASSERT_EQ(m->getStreams(&list, (folder + "/VIDEO_TS.IFO").c_str()), MISM_DONE);
  ASSERT_EQ(list.count, 4);
  struct Entry {
    uint8_t id, sub;
    const char* name;
  };
  const Entry expected[] = {
      {0xE0, 0, "MPEG Video 0xE0 "},
      {0xBD, 0x80, "AC-3 stereo, 192 kbit/s, English (track 0x80)"},
      {0xC0, 0, "MPEG audio layer II stereo, 64 kbit/s, German (track 0xC0)"},
      {0xBD, 0x21, "Subpicture 0x21 fr"},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.entries[i].streamId, expected[i].id);
    EXPECT_EQ(list.entries[i].subStreamId, expected[i].sub);
    EXPECT_STREQ(list.entries[i].name, expected[i].name);
  }
  EXPECT_EQ(list.selectedAudio, 1);
  EXPECT_NEAR(list.reserved, 2400, 80) << "the title's duration in milliseconds";

  // The IFO stores entry i as 0, Y, Cr, Cb; the host's table wants 0, Y,
  // Cb, Cr.
  ASSERT_NE(*m->subpictureColours, nullptr);
  const uint8_t* table = *m->subpictureColours;
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const size_t stored = pgc + 0xA4 + size_t(i) * 4;
    EXPECT_EQ(table[i * 4 + 1], ifo[stored + 1]);
    EXPECT_EQ(table[i * 4 + 2], ifo[stored + 3]);
    EXPECT_EQ(table[i * 4 + 3], ifo[stored + 2]);
    EXPECT_NE(ifo[stored + 2], ifo[stored + 3]) << "the fixture tells Cb from Cr";
  }

  // A title without subpictures hands over no palette.
  std::memset(&list, 0, sizeof list);
  ASSERT_EQ(m->getStreams(&list, (fixtureFolder() + "/VIDEO_TS.IFO").c_str()), MISM_DONE);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(*m->subpictureColours, nullptr);
}

TEST(DvdModule, DamagedIfoReadFromItsBackup) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  const DiscBytes expected = readThroughModule(*m, fixtureFolder() + "/VIDEO_TS.IFO");
  ASSERT_FALSE(expected.empty());
  const std::string folder = copyDvdFolder("dvd-damaged");
  for (const char* name : {"/VIDEO_TS.IFO", "/VTS_01_0.IFO"}) {
    DiscBytes ifo = readBytes(folder + name);
    std::fill(ifo.begin(), ifo.begin() + 2048, 0);
    writeBytes(folder + name, ifo);
  }
  uint32_t priority = 0;
  EXPECT_TRUE(m->canOpen((folder + "/VIDEO_TS.IFO").c_str(), &priority));
  EXPECT_TRUE(readThroughModule(*m, folder + "/VIDEO_TS.IFO") == expected);
  EXPECT_TRUE(readThroughModule(*m, folder + "/VIDEO_TS.BUP") == expected);

  // Both copies damaged: nothing to read, and the module says so.
  DiscBytes bup = readBytes(folder + "/VTS_01_0.BUP");
  std::fill(bup.begin(), bup.begin() + 2048, 0);
  writeBytes(folder + "/VTS_01_0.BUP", bup);
  EXPECT_FALSE(m->canOpen((folder + "/VTS_01_0.IFO").c_str(), &priority));
  MismStreamList list;
  std::memset(&list, 0, sizeof list);
  EXPECT_EQ(m->getStreams(&list, (folder + "/VTS_01_0.IFO").c_str()), MISM_FAILED);
  EXPECT_EQ(list.count, 0);
  ASSERT_NE(m->lastError(), nullptr);
  EXPECT_NE(std::string(m->lastError()).find("VTS_01_0.IFO nor VTS_01_0.BUP"), std::string::npos);
}

uint32_t be32At(const DiscBytes& b, size_t at) {
  return uint32_t{b.at(at)} << 24 | uint32_t{b.at(at + 1)} << 16 | uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}

void setBe32(DiscBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + size_t(i)) = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Tables of an IFO whose counts or offsets point outside them: the module
// reads the backup copy instead, and refuses a disc whose copies are both
// damaged with a message. libdvdread, which read them before, freed memory
// twice on a title table of no titles, and wrote through a null pointer on
// the crafted title set IFO (both found by fuzzing).
TEST(DvdModule, DamagedIfoTablesAreReadFromTheBackupOrRefused) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  const DiscBytes vmg = readBytes(fixtureFolder() + "/VIDEO_TS.IFO");
  const DiscBytes vts = readBytes(fixtureFolder() + "/VTS_01_0.IFO");
  const DiscBytes crafted = readBytes(fixtureDir() + "vts-crafted-pgcit.ifo");
  ASSERT_FALSE(crafted.empty());
  const size_t titleTable = 2048 * size_t{be32At(vmg, 0xC4)};
  const size_t chapterTable = 2048 * size_t{be32At(vts, 0xC8)};
  const size_t chainTable = 2048 * size_t{be32At(vts, 0xCC)};
  const size_t chain = pgcOffset(vts, 2);
  ASSERT_LT(titleTable + 8, vmg.size());
  struct Case {
    const char* what;
    const char* name;  // of the IFO damaged
    std::function<void(DiscBytes&)> damage;
  };
  const Case cases[] = {
      {"a crafted title set IFO", "VTS_01_0", [&](DiscBytes& b) { b = crafted; }},
      {"a title table of no titles", "VIDEO_TS",
       [&](DiscBytes& b) { b[titleTable] = b[titleTable + 1] = 0; }},
      {"more titles than the title table holds", "VIDEO_TS",
       [&](DiscBytes& b) { b[titleTable + 1] = 99; }},
      {"the file cut inside the title table", "VIDEO_TS",
       [&](DiscBytes& b) { b.resize(titleTable + 20); }},
      {"a title table beyond the file", "VIDEO_TS", [&](DiscBytes& b) { setBe32(b, 0xC4, 4096); }},
      {"a title table said to end beyond the file", "VIDEO_TS",
       [&](DiscBytes& b) { setBe32(b, titleTable + 4, 0x10000); }},
      {"a chapter list beyond its table", "VTS_01_0",
       [&](DiscBytes& b) { setBe32(b, chapterTable + 8, 0xFFFF00); }},
      {"more program chains than their table holds", "VTS_01_0",
       [&](DiscBytes& b) { b[chainTable] = 0x7F; }},
      {"a program chain beyond its table", "VTS_01_0",
       [&](DiscBytes& b) { setBe32(b, chainTable + 8 + 8 + 4, 0xFFFFFF00); }},
      {"a chain's cells running past its table", "VTS_01_0",
       [&](DiscBytes& b) { b[chain + 3] = 0xFF; }},
      {"a chain's program map beyond its table", "VTS_01_0",
       [&](DiscBytes& b) { b[chain + 0xE6] = b[chain + 0xE7] = 0xFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.name;
    const std::string folder = copyDvdFolder("dvd-bad-table");
    const std::string path = folder + "/" + name + ".IFO";
    const DiscBytes expected = readThroughModule(*m, fixtureFolder() + "/" + name + ".IFO");
    ASSERT_FALSE(expected.empty());
    DiscBytes ifo = name == "VIDEO_TS" ? vmg : vts;
    c.damage(ifo);
    writeBytes(path, ifo);
    uint32_t priority = 0;
    EXPECT_TRUE(m->canOpen(path.c_str(), &priority));
    EXPECT_TRUE(readThroughModule(*m, path) == expected);

    writeBytes(folder + "/" + name + ".BUP", ifo);
    EXPECT_FALSE(m->canOpen(path.c_str(), &priority));
    MismStreamList list;
    std::memset(&list, 0, sizeof list);
    EXPECT_EQ(m->getStreams(&list, path.c_str()), MISM_FAILED);
    const std::string error = m->lastError() ? m->lastError() : "";
    EXPECT_NE(error.find(name + ".IFO nor " + name + ".BUP"), std::string::npos) << error;
  }
}

TEST(DvdModule, ImageWithoutDvdFolderIsRefusedWithWhy) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  // A real image that holds other files, and bytes that are no image at all.
  const std::string bytes = freshTempDir("dvd-not-image") + "/zeros.iso";
  writeBytes(bytes, DiscBytes(64 * 1024, 0));
  for (const std::string& path : {fixtureDir() + "no-video-ts.iso", bytes}) {
    SCOPED_TRACE(path);
    MismStreamList list;
    std::memset(&list, 0, sizeof list);
    EXPECT_EQ(m->getStreams(&list, path.c_str()), MISM_FAILED);
    EXPECT_EQ(list.count, 0);
    ASSERT_NE(m->lastError(), nullptr);
    EXPECT_EQ(std::string(m->lastError()),
              path +
                  " holds no VIDEO_TS folder that can be read: it is no image of a DVD-Video "
                  "disc.");
    EXPECT_EQ(m->open(path.c_str()), 0u);
  }
}

TEST(DvdModule, EncryptedSectorsAreNamedNotPlayed) {
  LoadedModule m("dvd");
  ASSERT_TRUE(m.ok());
  // A copy whose PES packets carry the scrambling bits of an encrypted disc.
  const std::string folder = copyDvdFolder("dvd-scrambled");
  DiscBytes vob = readBytes(folder + "/VTS_01_1.VOB");
  int marked = 0;
  for (size_t s = 0; s + 2048 <= vob.size(); s += 2048) {
    const size_t pes = s + 14 + (vob[s + 13] & 7);
    const uint8_t id = vob[pes + 3];
    if (id == 0xE0 || id == 0xBD || id == 0xC0) {
      vob[pes + 6] |= 0x10;
      ++marked;
    }
  }
  ASSERT_GT(marked, 50);
  writeBytes(folder + "/VTS_01_1.VOB", vob);
  MismStreamList list;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::memset(&list, 0, sizeof list);
    const char* before = m->lastError();
    EXPECT_EQ(m->getStreams(&list, (folder + "/VIDEO_TS.IFO").c_str()), MISM_FAILED);
    EXPECT_EQ(list.count, 0);
    ASSERT_NE(m->lastError(), nullptr);
    EXPECT_STREQ(m->lastError(),
                 "This DVD is encrypted; Brivane reads unencrypted discs and folders");
    // A repeated failure is told apart from the last one.
    EXPECT_NE(m->lastError(), before);
  }
}

}  // namespace
}  // namespace brivane::test
