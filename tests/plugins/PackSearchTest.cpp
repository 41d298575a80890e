// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the first whole pack of a program stream whose first bytes are
// missing, and passing over look-alikes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "plugins/common/PackSearch.h"
#include "tests/plugins/MediaBytes.h"

namespace brivane::mism {
namespace {

using test::Bytes;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A torn packet's tail: bytes without any start code.
Bytes torn(size_t n) { return Bytes(n, 0x55); }

TEST(PackSearch, FirstWholePack) {
  const Bytes ps = test::programStream({0xE0, 0xC0});
  const Bytes packHeader(ps.begin(), ps.begin() + 14);
  // MPEG-1: '0010', SCR and mux rate with their markers, then a packet.
  const Bytes mpeg1 =
      Bytes{0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x83} +
      Bytes{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00};
  Bytes badMarkers = packHeader;
  badMarkers[6] = 0x00;  // the SCR's second marker bit
  Bytes stuffed = ps;    // two stuffing bytes behind the pack header
  stuffed[13] = 0xFA;
  stuffed.insert(stuffed.begin() + 14, {0xFF, 0xFF});
  // A pack header at the very end of the search range, and one just behind it.
  const Bytes lastInRange = torn(kPackSearchBytes - 1) + ps;
  const Bytes outOfRange = torn(kPackSearchBytes) + ps;
  Bytes riff = test::cdxaFile(ps);
  riff[36] = 'L';  // not even the Video CD module reads this
  struct Case {
    const char* what;
    Bytes bytes;
    int64_t offset;
  };
  const Case cases[] = {
      {"a pack header at the start, whatever follows", Bytes{0x00, 0x00, 0x01, 0xBA}, 0},
      {"cut inside a packet", torn(1000) + ps, 1000},
      {"an MPEG-1 pack", torn(7) + mpeg1, 7},
      {"a stuffed pack", torn(3) + stuffed, 3},
      {"a pack header with a wrong marker bit is passed over", torn(5) + badMarkers + ps, 5 + 14},
      {"a pack header with no start code behind it is passed over",
       torn(5) + packHeader + torn(20) + ps, 5 + 14 + 20},
      {"a pack cut short by the end of the file", torn(5) + Bytes(ps.begin(), ps.begin() + 15), -1},
      {"the last offset searched", lastInRange, kPackSearchBytes - 1},
      {"beyond the search range", outOfRange, -1},
      {"a RIFF file holding packs", riff, -1},
      {"a video elementary stream",
       Bytes{0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13} + torn(100), -1},
      {"three bytes", Bytes{0x00, 0x00, 0x01}, -1},
      {"nothing", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(firstPackOffset(c.bytes.data(), std::min(c.bytes.size(), kPackProbeBytes)), c.offset);
  }
}

// The search buffer's last bytes lie against a page that cannot be read, so a
// read past its end faults in any build, not only under AddressSanitizer.
TEST(PackSearch, PackStartCodeAtTheVeryEndIsNotReadPast) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* pages = static_cast<unsigned char*>(map);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  for (const Bytes& tail : {Bytes{0x00, 0x00, 0x01, 0xBA}, Bytes{0x00, 0x00, 0x01, 0xBA, 0x44}}) {
    SCOPED_TRACE(tail.size());
    const Bytes bytes = torn(100) + tail;
    unsigned char* head = pages + page - bytes.size();
    std::memcpy(head, bytes.data(), bytes.size());
    EXPECT_EQ(firstPackOffset(head, bytes.size()), -1);
  }
  munmap(map, 2 * page);
}

}  // namespace
}  // namespace brivane::mism
