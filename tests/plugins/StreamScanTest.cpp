// SPDX-License-Identifier: GPL-2.0-or-later
// The stream scan on sources that go on long after their last packet: no
// search for a start code reads past the search size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/StringTable.h"
#include "plugins/common/StreamScan.h"
#include "tests/plugins/MediaBytes.h"

namespace brivane::mism {
namespace {

using test::Bytes;

// Given bytes, then `fill` bytes for as long as anyone reads (a file of 300 MB
// of zeros behind one pack, /dev/zero behind a header), counting what is read.
class EndlessSource final : public ByteSource {
 public:
  EndlessSource(Bytes head, unsigned char fill) : m_head(std::move(head)), m_fill(fill) {}
  uint32_t read(void* buffer, uint32_t count) override {
    auto* out = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i < count; ++i, ++m_at)
      out[i] =
          m_at < static_cast<int64_t>(m_head.size()) ? m_head[static_cast<size_t>(m_at)] : m_fill;
    m_read += count;
    return count;
  }
  bool seek(int64_t position) override {
    m_at = position;
    return position >= 0;
  }
  bool tell(int64_t& position) override {
    position = m_at;
    return true;
  }
  int64_t bytesRead() const { return m_read; }

 private:
  Bytes m_head;
  unsigned char m_fill;
  int64_t m_at = 0;
  int64_t m_read = 0;
};

TEST(StreamScan, SearchStopsAtTheSearchSize) {
  Bytes onePack;
  test::appendPack(onePack);
  test::appendPacket(onePack, 0xE0, 100);
  // An audio packet whose start code begins one byte before 4 KiB, and one
  // whose start code begins at 4 KiB.
  Bytes straddling(4095, 0x00), behind(4096, 0x00);
  std::copy(onePack.begin(), onePack.end(), straddling.begin());
  std::copy(onePack.begin(), onePack.end(), behind.begin());
  test::appendPacket(straddling, 0xC0, 10);
  test::appendPacket(behind, 0xC0, 10);
  struct Case {
    const char* what;
    Bytes head;
    unsigned char fill;
    size_t video, audio;
  };
  const Case cases[] = {
      {"one pack, then zeros", onePack, 0x00, 1, 0},
      {"one pack, then noise without start codes", onePack, 0xFF, 1, 0},
      {"nothing but zeros", {}, 0x00, 0, 0},
      {"a start code that begins before the limit", straddling, 0x00, 1, 1},
      {"a start code that begins at the limit", behind, 0x00, 1, 0},
  };
  ModuleHost host;
  host.lookupText = lookupText;
  host.searchSizeKB = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EndlessSource source(c.head, c.fill);
    ScanResult found = scanStreams(source, host, nullptr);
    EXPECT_EQ(found.video.size(), c.video);
    EXPECT_EQ(found.audio.size(), c.audio);
    // The limit, the start code that may begin just before it, and the packet
    // read to its end.
    EXPECT_LE(source.bytesRead(), 4096 + 2 + 3 + 65535);
  }
}

}  // namespace
}  // namespace brivane::mism
