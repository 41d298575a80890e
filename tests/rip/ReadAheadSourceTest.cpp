// SPDX-License-Identifier: GPL-2.0-or-later
// Reading ahead on a thread hands out exactly what the wrapped source does.
#include <gtest/gtest.h>

#include <vector>

#include "rip/ReadAheadSource.h"
#include "tests/rip/SyntheticSource.h"

namespace brivane::rip {
namespace {

struct Fetched {
  std::vector<int16_t> pcm;        // the sound frames, in order
  std::vector<uint32_t> counts;    // what each fetch returned
  std::vector<int64_t> positions;  // positionBytes() after each fetch
};

Fetched drain(RipSource& source, std::vector<uint32_t> sizes) {
  Fetched f;
  for (size_t i = 0;; ++i) {
    const int16_t* block = nullptr;
    uint32_t n = source.fetch(sizes[i % sizes.size()], &block);
    f.counts.push_back(n);
    if (n == 0) break;
    f.pcm.insert(f.pcm.end(), block, block + 2 * size_t{n});
    f.positions.push_back(source.positionBytes());
  }
  return f;
}

TEST(ReadAheadSource, HandsOutTheWrappedSourcesBlocksAndPositions) {
  // Whole blocks, a short last block, and a source of less than one block.
  for (uint64_t total : {6144u * 20, 6144u * 20 + 1000, 500u}) {
    SCOPED_TRACE(total);
    test::SyntheticSource plain(total, 48000, 4800);
    ASSERT_TRUE(plain.prepare(0, INT64_MAX, 48000));
    Fetched want = drain(plain, {6144});

    test::SyntheticSource inner(total, 48000, 4800);
    ReadAheadSource ahead(inner, 3 * 6144);
    EXPECT_EQ(ahead.lengthBytes(), inner.lengthBytes());
    ASSERT_TRUE(ahead.prepare(0, INT64_MAX, 48000));
    EXPECT_EQ(ahead.positionBytes(), inner.positionBytes());
    Fetched got = drain(ahead, {6144});
    EXPECT_EQ(got.counts, want.counts);
    EXPECT_EQ(got.positions, want.positions);
    EXPECT_EQ(got.pcm, want.pcm);
    const int16_t* block = nullptr;
    EXPECT_EQ(ahead.fetch(6144, &block), 0u);  // stays ended
    ahead.stop();
    EXPECT_EQ(inner.stops, 1);
  }
}

TEST(ReadAheadSource, OtherBlockSizesAreCutFromTheSameSound) {
  const uint64_t total = 6144 * 7 + 333;
  test::SyntheticSource inner(total, 44100);
  ReadAheadSource ahead(inner);
  ASSERT_TRUE(ahead.prepare(0, INT64_MAX, 44100));
  Fetched got = drain(ahead, {6144, 1000, 10000, 1152});
  EXPECT_EQ(got.pcm, inner.expected(total));
  // Every fetch but the last two is full; then the rest, then the end.
  for (size_t i = 0; i + 2 < got.counts.size(); ++i) EXPECT_GT(got.counts[i], 0u);
  EXPECT_EQ(got.counts.back(), 0u);
}

TEST(ReadAheadSource, StopsMidwayAndPreparesAgain) {
  test::SyntheticSource inner(6144 * 100);
  ReadAheadSource ahead(inner, 4 * 6144);
  ASSERT_TRUE(ahead.prepare(0, INT64_MAX, 48000));
  const int16_t* block = nullptr;
  ASSERT_EQ(ahead.fetch(6144, &block), 6144u);
  ahead.stop();  // the thread is blocked on a full ring: it must still end
  EXPECT_EQ(inner.stops, 1);
  EXPECT_EQ(ahead.fetch(6144, &block), 0u);

  // A fresh preparation starts again from where it is asked to.
  ASSERT_TRUE(ahead.prepare(6144 * 10 * 10, INT64_MAX, 48000));
  ASSERT_EQ(ahead.fetch(6144, &block), 6144u);
  std::vector<int16_t> first(block, block + 2 * 6144);
  EXPECT_EQ(first, test::tone(6144, 48000, 6144 * 10)) << "the sound of the asked position";

  inner.failPrepare = true;
  EXPECT_FALSE(ahead.prepare(0, INT64_MAX, 48000));
}

}  // namespace
}  // namespace brivane::rip
