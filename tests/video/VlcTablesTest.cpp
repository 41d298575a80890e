// SPDX-License-Identifier: GPL-2.0-or-later
// The code tables: every printed code decodes to its own entry, the sets are prefix-free, the scans
// are permutations.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "video/VlcTables.h"

namespace brivane::video {
namespace {

std::string plain(const char* bits) {
  std::string s;
  for (const char* p = bits; *p; ++p)
    if (*p == '0' || *p == '1') s += *p;
  return s;
}

// Every code, padded with each of a few tails, must decode to itself.
template <size_t N, size_t K>
void expectTableDecodesCodes(const VlcTable<N>& table, const std::array<VlcCode, K>& codes,
                             const char* name) {
  for (const auto& c : codes) {
    std::string s = plain(c.bits);
    for (uint32_t tail : {0u, 1u, 0x5555u, 0xFFFFu}) {
      uint32_t v = 0;
      for (char ch : s) v = v * 2 + static_cast<uint32_t>(ch - '0');
      int pad = table.maxLength - static_cast<int>(s.size());
      uint32_t bits = (v << pad) | (tail & ((1u << pad) - 1));
      VlcEntry e = table.lookup(bits);
      EXPECT_EQ(e.length, s.size()) << name << " " << c.bits;
      EXPECT_EQ(e.value, c.value) << name << " " << c.bits;
      EXPECT_EQ(e.run, c.run) << name << " " << c.bits;
    }
  }
}

template <size_t K>
void expectPrefixFree(const std::array<VlcCode, K>& codes, const char* name) {
  for (size_t i = 0; i < K; ++i)
    for (size_t j = 0; j < K; ++j) {
      if (i == j) continue;
      std::string a = plain(codes[i].bits), b = plain(codes[j].bits);
      EXPECT_FALSE(b.compare(0, a.size(), a) == 0 && a.size() <= b.size())
          << name << ": " << codes[i].bits << " is a prefix of " << codes[j].bits;
    }
}

// Sum of 2^-length: 1 for a code that covers every bit pattern.
template <size_t K>
double kraftSum(const std::array<VlcCode, K>& codes) {
  double s = 0;
  for (const auto& c : codes) s += 1.0 / static_cast<double>(1u << plain(c.bits).size());
  return s;
}

TEST(VlcTables, EveryCodeDecodesToItsEntry) {
  expectTableDecodesCodes(kMbaTable, kMbaCodes, "address increment");
  expectTableDecodesCodes(kMbTypeITable, kMbTypeICodes, "I types");
  expectTableDecodesCodes(kMbTypePTable, kMbTypePCodes, "P types");
  expectTableDecodesCodes(kMbTypeBTable, kMbTypeBCodes, "B types");
  expectTableDecodesCodes(kCbpTable, kCbpCodes, "coded block pattern");
  expectTableDecodesCodes(kMotionTable, kMotionCodes, "motion code");
  expectTableDecodesCodes(kDctZeroTable, kDctZeroCodes, "coefficients zero");
  expectTableDecodesCodes(kDctOneTable, kDctOneCodes, "coefficients one");
}

TEST(VlcTables, CodeSetsArePrefixFreeAndComplete) {
  expectPrefixFree(kMbaCodes, "address increment");
  expectPrefixFree(kMbTypePCodes, "P types");
  expectPrefixFree(kMbTypeBCodes, "B types");
  expectPrefixFree(kCbpCodes, "coded block pattern");
  expectPrefixFree(kMotionCodes, "motion code");
  expectPrefixFree(kDctZeroCodes, "coefficients zero");
  expectPrefixFree(kDctOneCodes, "coefficients one");
  expectPrefixFree(kDcSizeLumaCodes, "dc luma");
  expectPrefixFree(kDcSizeChromaCodes, "dc chroma");
  // These cover every pattern but the all-zero ones that would imitate a start code.
  EXPECT_DOUBLE_EQ(kraftSum(kDctZeroCodes), 1.0 - 1.0 / 4096);
  EXPECT_DOUBLE_EQ(kraftSum(kCbpCodes), 1.0 - 1.0 / 512);
  // Motion codes (their sign bit does not change the sum) leave 0000 0010 and 0000 000 unused.
  EXPECT_DOUBLE_EQ(kraftSum(kMotionCodes), 1.0 - 3.0 / 256);
  EXPECT_DOUBLE_EQ(kraftSum(kDcSizeLumaCodes), 1.0);
  EXPECT_DOUBLE_EQ(kraftSum(kDcSizeChromaCodes), 1.0);
}

TEST(VlcTables, DcSizeTables) {
  struct Case {
    uint32_t bits9;
    int luma;
  } luma[] = {{0b100000000, 0}, {0b000000000, 1}, {0b010000000, 2}, {0b101000000, 3},
              {0b110000000, 4}, {0b111000000, 5}, {0b111100000, 6}, {0b111111111, 11}};
  for (auto c : luma) EXPECT_EQ(kDcSizeLumaTable[c.bits9].value, c.luma) << c.bits9;
  EXPECT_EQ(kDcSizeChromaTable[0b1111111111].value, 11);
  EXPECT_EQ(kDcSizeChromaTable[0b1111111110].value, 10);
  EXPECT_EQ(kDcSizeChromaTable[0b0000000000].value, 0);
  EXPECT_EQ(kDcSizeChromaTable[0b1100000000].value, 3);
}

// The one-look coefficient tables agree with the split lookup on every bit
// pattern: the same code, its sign applied, or a hand-over to the long codes.
template <size_t N>
void expectFastAgrees(const std::array<DctFastEntry, 1u << kDctFastBits>& fast,
                      const VlcTable<N>& table, const char* name) {
  int decided = 0;
  for (uint32_t pattern = 0; pattern < (1u << kDctFastBits); ++pattern) {
    const DctFastEntry f = fast[pattern];
    // Pad the 11 bits to the split table's width with ones: only a code that
    // fits in the 11 bits may be decided by them.
    const int pad = table.maxLength - kDctFastBits;
    const VlcEntry e = table.lookup((pattern << pad) | ((1u << pad) - 1));
    if (f.step == kDctSpecialStep && f.level == kDctLongCode) {
      EXPECT_TRUE(e.length == 0 || e.length + 1 > kDctFastBits) << name << " " << pattern;
      EXPECT_EQ(f.length, 0) << name << " " << pattern;
      continue;
    }
    ++decided;
    ASSERT_NE(e.length, 0) << name << " " << pattern;
    if (e.run == kRunEndOfBlock || e.run == kRunEscape) {
      EXPECT_EQ(f.step, kDctSpecialStep) << name << " " << pattern;
      EXPECT_EQ(f.level, e.run == kRunEndOfBlock ? kDctEndOfBlock : kDctEscape)
          << name << " " << pattern;
      // The escape's reader takes its bits; the end of block's are taken at once.
      EXPECT_EQ(f.length, e.run == kRunEndOfBlock ? e.length : 0) << name << " " << pattern;
      continue;
    }
    EXPECT_EQ(f.step, e.run + 1) << name << " " << pattern;
    EXPECT_EQ(f.length, e.length + 1) << name << " " << pattern;
    const bool negative = (pattern >> (kDctFastBits - e.length - 1)) & 1;
    EXPECT_EQ(f.level, negative ? -e.value : e.value) << name << " " << pattern;
  }
  // Nearly every pattern is decided at once; only those of seven or more leading zeros are not.
  EXPECT_EQ(decided, (1 << kDctFastBits) - (1 << (kDctFastBits - 7))) << name;
}

TEST(VlcTables, OneLookCoefficientTablesAgreeWithTheCodes) {
  expectFastAgrees(kDctZeroFast, kDctZeroTable, "coefficients zero");
  expectFastAgrees(kDctOneFast, kDctOneTable, "coefficients one");
}

TEST(VlcTables, ScansArePermutations) {
  for (const auto* scan : {&kZigzagScan, &kAlternateScan}) {
    std::set<int> seen(scan->begin(), scan->end());
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(*seen.rbegin(), 63);
    EXPECT_EQ((*scan)[0], 0);
    EXPECT_EQ((*scan)[63], 63);
  }
}

}  // namespace
}  // namespace brivane::video
