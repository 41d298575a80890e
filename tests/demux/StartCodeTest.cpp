// SPDX-License-Identifier: GPL-2.0-or-later
// The start-code search: prefixes and whole codes at the ends of a buffer, in runs of zeros, split
// across the pieces of a stream, and buffers too short to hold one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demux/StartCode.h"

namespace brivane {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

// The obvious search, one position after another: what the fast one must agree with.
size_t slowFirst(const std::vector<uint8_t>& d, int code) {
  const size_t need = code < 0 ? 3 : 4;
  for (size_t i = 0; i + need <= d.size(); ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && (code < 0 || d[i + 3] == code)) return i;
  return d.size();
}
size_t slowLast(const std::vector<uint8_t>& d, int code) {
  const size_t need = code < 0 ? 3 : 4;
  for (size_t i = d.size(); i-- > 0;)
    if (i + need <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 &&
        (code < 0 || d[i + 3] == code))
      return i;
  return d.size();
}

TEST(StartCode, FindsTheFirstAndLastCodeOfABuffer) {
  constexpr size_t kNone = SIZE_MAX;  // stands for "the buffer's size" below
  struct Case {
    std::vector<uint8_t> data;
    int code;  // -1: any code, the prefix alone
    size_t first, last;
    const char* why;
  } cases[] = {
      {{}, -1, kNone, kNone, "an empty buffer holds none"},
      {bytes({0}), -1, kNone, kNone, "one byte cannot hold a prefix"},
      {bytes({0, 0}), -1, kNone, kNone, "two zero bytes are only its beginning"},
      {bytes({0, 0, 1}), -1, 0, 0, "three bytes are exactly one prefix"},
      {bytes({0, 0, 1}), 0xBA, kNone, kNone, "a prefix without its code byte is no whole code"},
      {bytes({0, 0, 1, 0xBA}), 0xBA, 0, 0, "a whole code filling the buffer"},
      {bytes({0, 0, 1, 0xBB}), 0xBA, kNone, kNone, "another code byte does not count"},
      {bytes({0, 0, 1, 0xB3, 7, 7, 0, 0, 1}), -1, 0, 6, "codes at the start and at the end"},
      {bytes({0, 0, 0, 0, 0, 0, 1, 0xE0}), 0xE0, 4, 4, "a run of zeros before the 01"},
      {bytes({0, 0, 0, 0, 0, 0, 0, 0}), -1, kNone, kNone, "zeros alone"},
      {bytes({1, 1, 1, 0, 1, 0, 0, 2, 0, 0}), -1, kNone, kNone, "near misses: 00 01, 00 00 02"},
      {bytes({0, 0, 1, 0, 0, 1, 0xBA}), 0xBA, 3, 3, "a code right behind a prefix"},
      {bytes({0, 0, 1, 0, 0, 1, 0xBA}), -1, 0, 3, "overlapping zeros: the 01 of one is no zero"},
      {bytes({0, 0, 1, 0xC0, 9, 0, 0, 1, 0xBA, 0, 0, 1, 0xC0, 5}), 0xC0, 0, 9,
       "the wanted code among others"},
      {bytes({0, 0, 1, 0xBA, 0, 0, 1}), 0xBA, 0, 0, "a last prefix without code byte is skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const size_t n = c.data.size();
    const size_t first = c.first == kNone ? n : c.first;
    const size_t last = c.last == kNone ? n : c.last;
    if (c.code < 0) {
      EXPECT_EQ(findStartCode(c.data.data(), n), first);
      EXPECT_EQ(findLastStartCode(c.data.data(), n), last);
    } else {
      const auto code = static_cast<uint8_t>(c.code);
      EXPECT_EQ(findStartCode(c.data.data(), n, code), first);
      EXPECT_EQ(findLastStartCode(c.data.data(), n, code), last);
    }
  }
}

TEST(StartCode, AgreesWithThePlainSearchOnEveryShortBuffer) {
  // Every buffer of up to 8 bytes over {0, 1, 0xBA}: the bytes a start code
  // is made of, so that every overlap of prefixes and code bytes occurs.
  const uint8_t alphabet[] = {0, 1, 0xBA};
  for (size_t n = 0; n <= 8; ++n) {
    size_t combos = 1;
    for (size_t i = 0; i < n; ++i) combos *= 3;
    for (size_t k = 0; k < combos; ++k) {
      std::vector<uint8_t> d(n);
      for (size_t i = 0, r = k; i < n; ++i, r /= 3) d[i] = alphabet[r % 3];
      ASSERT_EQ(findStartCode(d.data(), n), slowFirst(d, -1)) << "buffer " << k << " of " << n;
      ASSERT_EQ(findLastStartCode(d.data(), n), slowLast(d, -1)) << "buffer " << k << " of " << n;
      ASSERT_EQ(findStartCode(d.data(), n, 0xBA), slowFirst(d, 0xBA)) << "buffer " << k;
      ASSERT_EQ(findLastStartCode(d.data(), n, 0xBA), slowLast(d, 0xBA)) << "buffer " << k;
    }
  }
}

TEST(StartCode, FinderFollowsAPrefixAcrossPieces) {
  struct Case {
    std::vector<std::vector<uint8_t>> pieces;
    size_t piece;  // where the prefix is reported
    ptrdiff_t at;
    const char* why;
  } cases[] = {
      {{bytes({7, 0, 0}), bytes({1, 0xB3})}, 1, -2, "split after two zeros"},
      {{bytes({7, 0}), bytes({0, 1, 0xB3})}, 1, -1, "split after one zero"},
      {{bytes({0}), bytes({0}), bytes({1})}, 2, -2, "one byte a piece"},
      {{bytes({0, 0}), bytes({0}), bytes({0, 1})}, 2, -1, "zeros running through a piece"},
      {{bytes({0, 0}), {}, bytes({1})}, 2, -2, "an empty piece keeps the zeros"},
      {{bytes({5, 0, 0}), bytes({2, 0, 0, 1})}, 1, 1, "a false start, then a whole prefix"},
      {{bytes({0, 7}), bytes({0, 1, 0, 0, 1})}, 1, 2, "one zero after another byte is not enough"},
      {{bytes({0, 0, 1})}, 0, 0, "a whole prefix in the first piece"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StartCodeFinder finder;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const ptrdiff_t got = finder.find(c.pieces[i].data(), c.pieces[i].size());
      if (i < c.piece) {
        EXPECT_EQ(got, StartCodeFinder::kNone) << "piece " << i;
      } else {
        EXPECT_EQ(got, c.at);
      }
    }
  }
  // After a find the search starts afresh: the zeros before a prefix are spent.
  StartCodeFinder finder;
  const auto a = bytes({0, 0, 1, 0, 0});
  EXPECT_EQ(finder.find(a.data(), a.size()), 0);
  const auto b = bytes({1});
  EXPECT_EQ(finder.find(b.data(), b.size()), StartCodeFinder::kNone)
      << "the zeros after the first prefix were not fed again";
}

TEST(StartCode, FindsCodesFarIntoALargeBuffer) {
  // The fast paths of memchr and memrchr: long runs on either side.
  std::vector<uint8_t> d(100000, 0);
  for (size_t i = 0; i < d.size(); i += 3) d[i] = 0x55;
  d[70001] = 0;
  d[70002] = 0;
  d[70003] = 1;
  d[70004] = 0xE0;
  EXPECT_EQ(findStartCode(d.data(), d.size()), 70001u);
  EXPECT_EQ(findLastStartCode(d.data(), d.size()), 70001u);
  EXPECT_EQ(findStartCode(d.data(), d.size(), 0xE0), 70001u);
  EXPECT_EQ(findStartCode(d.data(), d.size(), 0xBA), d.size());
}

}  // namespace
}  // namespace brivane
