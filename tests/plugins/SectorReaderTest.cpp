// SPDX-License-Identifier: GPL-2.0-or-later
// The Video CD sector reader: the accepted layouts, and read/seek/tell over
// sector boundaries, the end and a truncated file.
#include <gtest/gtest.h>

#include "plugins/common/SectorReader.h"
#include "tests/plugins/MediaBytes.h"
#include "tests/support/TestPaths.h"

namespace brivane::mism {
namespace {

using test::Bytes;

// Payload byte p is p mod 251: every position reads differently from its neighbours.
Bytes payload(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i % 251);
  return b;
}

std::string fileWith(const Bytes& bytes) {
  std::string path = test::freshTempDir("sectors") + "/AVSEQ01.DAT";
  test::writeFile(path, bytes);
  return path;
}

TEST(SectorReader, AcceptedLayouts) {
  Bytes tenSectors = test::cdxaFile(payload(10 * 2324));
  Bytes withList = tenSectors;  // a LIST chunk between "fmt " and "data"
  const unsigned char list[12] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  withList.insert(withList.begin() + 36, list, list + 12);
  Bytes wrongForm = tenSectors;
  wrongForm[8] = 'W';
  struct Case {
    const char* what;
    Bytes bytes;
    bool accepted;
    uint64_t dataStart, length;
  };
  const Case cases[] = {
      {"fmt of 16 bytes, 10 sectors", tenSectors, true, 44, 23240},
      {"odd fmt size gets no alignment byte", test::cdxaFile(payload(2324), 17), true, 45, 2324},
      {"empty data chunk", test::cdxaFile({}), true, 44, 0},
      // The data size is not trusted: the file's whole sectors are read.
      {"data size 2353", test::cdxaFile(payload(2324), 16, 1), true, 44, 2324},
      {"data size 0, as a ripper that never patched it leaves it",
       test::cdxaFile(payload(3 * 2324), 16, -3 * 2352), true, 44, 3 * 2324},
      {"data size counting user data only", test::cdxaFile(payload(10 * 2324), 16, -10 * 28), true,
       44, 23240},
      {"LIST chunk in between", withList, false, 0, 0},
      {"form other than CDXA", wrongForm, false, 0, 0},
      {"headers cut short", Bytes(tenSectors.begin(), tenSectors.begin() + 40), false, 0, 0},
      {"a program stream", test::programStream({0xE0}), false, 0, 0},
      {"empty file", {}, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SectorReader r;
    EXPECT_EQ(r.open(fileWith(c.bytes).c_str()), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(r.layout().dataStart, c.dataStart);
    EXPECT_EQ(r.length(), c.length);
  }
  SectorReader missing;
  EXPECT_FALSE(missing.open("/nonexistent/AVSEQ01.DAT"));
}

TEST(SectorReader, ReadSeekTell) {
  const Bytes data = payload(10 * 2324);
  SectorReader r;
  ASSERT_TRUE(r.open(fileWith(test::cdxaFile(data)).c_str()));
  unsigned char buf[6000];
  int64_t at = -1;

  // Sectors 0 and 1 and the first 352 bytes of sector 2.
  ASSERT_EQ(r.read(buf, 5000), 5000u);
  EXPECT_TRUE(std::equal(buf, buf + 5000, data.begin()));
  ASSERT_TRUE(r.tell(at));
  EXPECT_EQ(at, 5000);

  struct Step {
    int64_t seekTo;
    uint32_t ask, got;
  };
  const Step steps[] = {
      {2324, 10, 10},         // the start of sector 1's user data
      {2323, 1, 1},           // back into sector 0
      {2323, 2, 2},           // across a sector boundary
      {23240 - 5, 100, 5},    // the end cuts the read short
      {23240, 10, 0},         // at the end
      {23240 + 5000, 10, 0},  // beyond the last sector: end of file, not old bytes
      {0, 1, 1},              // and back again
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(r.seek(s.seekTo)) << s.seekTo;
    uint32_t got = r.read(buf, s.ask);
    EXPECT_EQ(got, s.got) << s.seekTo;
    EXPECT_TRUE(std::equal(buf, buf + got, data.begin() + s.seekTo)) << s.seekTo;
    ASSERT_TRUE(r.tell(at));
    EXPECT_EQ(at, s.seekTo + got) << s.seekTo;
  }
  EXPECT_FALSE(r.seek(-1));
}

TEST(SectorReader, TruncatedFileKeepsItsWholeSectors) {
  const Bytes data = payload(10 * 2324);
  Bytes file = test::cdxaFile(data);
  file.resize(44 + 7 * 2352 + 1000);  // the copy stopped inside sector 7
  SectorReader r;
  ASSERT_TRUE(r.open(fileWith(file).c_str()));
  EXPECT_EQ(r.length(), 7u * 2324);
  Bytes all(12 * 2324);
  EXPECT_EQ(r.read(all.data(), static_cast<uint32_t>(all.size())), 7u * 2324);
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + 7 * 2324, data.begin()));
  EXPECT_EQ(r.read(all.data(), 10), 0u);
}

}  // namespace
}  // namespace brivane::mism
