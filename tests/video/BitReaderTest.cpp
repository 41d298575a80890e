// SPDX-License-Identifier: GPL-2.0-or-later
// The bit window's search for the next start code: wherever the chunks of the stream end, however
// many bits were read before, and into the sequence_end filler after the data.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "video/BitReader.h"

namespace brivane::video {
namespace {

// Hands out a buffer in pieces of the given sizes (the last one repeats).
class PieceSource : public VideoByteSource {
 public:
  PieceSource(const std::vector<uint8_t>& data, std::vector<size_t> sizes)
      : m_data(data), m_sizes(std::move(sizes)) {}
  bool nextChunk(const uint8_t*& data, size_t& size) override {
    if (m_at >= m_data.size()) return false;
    size = std::min(m_sizes[std::min(m_piece++, m_sizes.size() - 1)], m_data.size() - m_at);
    data = m_data.data() + m_at;
    m_at += size;
    return true;
  }

 private:
  const std::vector<uint8_t>& m_data;
  std::vector<size_t> m_sizes;
  size_t m_piece = 0;
  size_t m_at = 0;
};

// Where the window must stop: the first 00 00 01 at or after from, in the data
// followed by the filler the window reads when the data has ended.
size_t expectedStop(const std::vector<uint8_t>& data, size_t from) {
  std::vector<uint8_t> all = data;
  for (int i = 0; i < 3; ++i) all.insert(all.end(), {0x00, 0x00, 0x01, 0xB7});
  for (size_t i = from; i + 3 <= all.size(); ++i)
    if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 1) return i;
  return SIZE_MAX;
}

TEST(BitReader, NextStartCodeStopsAtEveryPrefixWhereverTheChunksEnd) {
  std::mt19937 random(20);
  // Bytes a prefix is made of, and others, so that prefixes, near misses and
  // runs of zeros occur often.
  const uint8_t alphabet[] = {0x00, 0x00, 0x00, 0x01, 0xB3, 0x47};
  struct Chunking {
    std::vector<size_t> sizes;
    const char* why;
  } chunkings[] = {
      {{1}, "one byte a chunk: every prefix is split"},
      {{2, 3}, "chunks shorter than the cache"},
      {{7, 1, 9}, "chunks around the cache's eight bytes"},
      {{64}, "chunks long enough for the fast search"},
      {{100000}, "the whole stream in one chunk"},
  };
  for (const Chunking& chunking : chunkings) {
    SCOPED_TRACE(chunking.why);
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> data(1 + random() % 120);
      for (uint8_t& b : data) b = alphabet[random() % sizeof alphabet];
      PieceSource source(data, chunking.sizes);
      BitReader bits;
      bits.setSource(&source);
      bits.reset();
      uint64_t bitPosition = 0;
      for (int guard = 0; guard < 200; ++guard) {
        // Some bits read before the search, as the syntax functions do.
        const int n = static_cast<int>(random() % 13);
        if (n) bits.skip(n);
        bitPosition += static_cast<uint64_t>(n);
        bits.nextStartCode();
        const size_t from = static_cast<size_t>((bitPosition + 7) / 8);
        const size_t want = expectedStop(data, from);
        ASSERT_EQ(bits.consumedBytes(), want) << "round " << round << ", search from " << from;
        ASSERT_EQ(bits.peek(24), 1u);
        if (want >= data.size()) break;
        // On past the prefix, as the header loops do.
        bits.skip(24);
        bitPosition = (want + 3) * 8;
      }
    }
  }
}

}  // namespace
}  // namespace brivane::video
