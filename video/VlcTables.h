// SPDX-License-Identifier: GPL-2.0-or-later
// The variable-length code tables of MPEG-1/2 video, as written in the standards, and the lookup
// tables derived from them at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brivane::video {

// One code as the standards print it ("0000 11" with the spaces kept for
// reading); value and run mean what the table says.
struct VlcCode {
  const char* bits;
  int16_t value;
  int8_t run = 0;
};

// A decoded entry: length 0 means no code starts with these bits.
struct VlcEntry {
  int16_t value = 0;
  int8_t run = 0;
  uint8_t length = 0;
};

// Special runs in the coefficient tables.
constexpr int8_t kRunEndOfBlock = -1;
// Both special runs are negative, so no real run of zero coefficients can be taken for them;
// buildDctFast finds them by testing for a run below zero.
constexpr int8_t kRunEscape = -2;

namespace detail {

// Counts only the '0' and '1' characters and skips the spaces, so "0000 11" is 6 bits long.
constexpr int codeLength(const char* bits) {
  int n = 0;
  for (const char* p = bits; *p; ++p)
    if (*p == '0' || *p == '1') ++n;
  return n;
}

// Reads the digits as a binary number and skips the spaces: "0000 11" gives 3 and "0101 1" gives
// 11.
constexpr uint32_t codeValue(const char* bits) {
  uint32_t v = 0;
  for (const char* p = bits; *p; ++p)
    if (*p == '0' || *p == '1') v = v * 2 + static_cast<uint32_t>(*p - '0');
  return v;
}

// Counts the zeros before the first one, so "0000 11" gives 4. A string with no one gives the
// count of all its zeros.
constexpr int leadingZeros(const char* bits) {
  int n = 0;
  for (const char* p = bits; *p; ++p) {
    if (*p == '1') return n;
    if (*p == '0') ++n;
  }
  return n;
}

// The longest code in the table. VlcTable::lookup expects a window this many bits wide.
template <size_t K>
constexpr int maxLength(const std::array<VlcCode, K>& codes) {
  int m = 0;
  for (const auto& c : codes) m = codeLength(c.bits) > m ? codeLength(c.bits) : m;
  return m;
}

// Bits after the leading zeros and the first one, for every leading-zero count.
template <size_t K>
constexpr std::array<int, 33> tailWidths(const std::array<VlcCode, K>& codes) {
  // Index z is the count of leading zeros. The entry is the widest tail of any code with z leading
  // zeros, so the sub-table for z has 2^w[z] slots and every shorter tail can be padded out to
  // that width.
  std::array<int, 33> w{};
  for (const auto& c : codes) {
    int z = leadingZeros(c.bits);
    int tail = codeLength(c.bits) - z - 1;
    if (tail > w[z]) w[z] = tail;
  }
  return w;
}

// The sum of the sub-table sizes for z below maxLength. For kMbaCodes the widths for z = 0..10 are
// 0,1,1,1,3,5,4,3,0,0,0, giving 1+2+2+2+8+32+16+8+1+1+1 = 74 entries instead of the 2048 a flat
// 11-bit table would need.
template <size_t K>
constexpr size_t entryCount(const std::array<VlcCode, K>& codes) {
  size_t n = 0;
  auto w = tailWidths(codes);
  for (int z = 0; z < maxLength(codes); ++z) n += size_t{1} << w[z];
  return n;
}

}  // namespace detail

// Lookup split by the count of leading zeros: the bits after the first one
// index a small sub-table, so that 16-bit codes need no 64K-entry table.
template <size_t N>
struct VlcTable {
  // The window width that lookup works in. It is the longest code, 11 for kMbaTable.
  int maxLength = 0;
  // Where the sub-table for each leading-zero count begins in entries. Counts at or above
  // maxLength all point at the end.
  std::array<uint16_t, 33> offset{};
  // The tail width used for each count, as given by tailWidths.
  std::array<uint8_t, 33> width{};
  std::array<VlcEntry, N> entries{};

  // bits: the next maxLength bits of the stream, right-aligned.
  VlcEntry lookup(uint32_t bits) const {
    // __builtin_clz is undefined for zero, so a window of all zeros returns the empty entry
    // (length 0) before the count is taken.
    if (bits == 0) return VlcEntry{};
    // Leading zeros inside the window. For kMbaTable, 0b00000011000 (24) has clz 27, so z = 27 -
    // 21 = 6.
    int z = __builtin_clz(bits) - (32 - maxLength);
    int rest = maxLength - z - 1;
    // Takes the top width[z] bits after the first one and adds them to the sub-table start. In the
    // example, rest = 4 and width[6] = 4, so idx = offset[6] + 8 = 47 + 8 = 55, which holds
    // increment 33. Slots that no code fills keep length 0.
    uint32_t idx = offset[z] + ((bits >> (rest - width[z])) & ((1u << width[z]) - 1));
    return idx < N ? entries[idx] : VlcEntry{};
  }
};

// Builds the split table at compile time. N must be entryCount(codes), which BRIVANE_VLC supplies.
template <size_t N, size_t K>
constexpr VlcTable<N> buildVlc(const std::array<VlcCode, K>& codes) {
  VlcTable<N> t;
  t.maxLength = detail::maxLength(codes);
  auto w = detail::tailWidths(codes);
  uint16_t at = 0;
  // Lays the sub-tables out one after another in leading-zero order. Counts from maxLength upward
  // get no space, so their offset stays at the total and their width at 0.
  for (int z = 0; z < 33; ++z) {
    t.offset[z] = at;
    t.width[z] = static_cast<uint8_t>(w[z]);
    if (z < t.maxLength) at = static_cast<uint16_t>(at + (1u << w[z]));
  }
  for (const auto& c : codes) {
    int z = detail::leadingZeros(c.bits);
    int len = detail::codeLength(c.bits);
    int tail = len - z - 1;
    // Strips the leading zeros and the first one and keeps the tail: "0000 0011 000" keeps 1000.
    uint32_t tailBits = detail::codeValue(c.bits) & ((1u << tail) - 1);
    // A tail shorter than its sub-table's width is padded to fill 2^fill slots. Each slot holds
    // the same entry, so any bits that follow the code still find it. In kMbaTable, "0000 111" has
    // tail 11 in a 3-bit sub-table, so slots offset[4]+6 and offset[4]+7 both hold increment 8.
    int fill = w[z] - tail;
    for (uint32_t i = 0; i < (1u << fill); ++i) {
      auto& e = t.entries[t.offset[z] + ((tailBits << fill) | i)];
      e.value = c.value;
      e.run = c.run;
      e.length = static_cast<uint8_t>(len);
    }
  }
  return t;
}

// Sizes each table from its own codes, so the entry array is exactly as large as the sub-tables
// need.
#define BRIVANE_VLC(name, codes) \
  inline constexpr auto name = buildVlc<detail::entryCount(codes)>(codes)

// macroblock_address_increment; 34 is the escape (add 33), 35 the MPEG-1 stuffing.
constexpr int kMbaEscape = 34;
constexpr int kMbaStuffing = 35;
// The longest code is 11 bits, so the decoder must offer an 11-bit window when it looks up
// kMbaTable.
inline constexpr std::array<VlcCode, 35> kMbaCodes{{
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"0001 1", 6},
    {"0001 0", 7},
    {"0000 111", 8},
    {"0000 110", 9},
    {"0000 1011", 10},
    {"0000 1010", 11},
    {"0000 1001", 12},
    {"0000 1000", 13},
    {"0000 0111", 14},
    {"0000 0110", 15},
    {"0000 0101 11", 16},
    {"0000 0101 10", 17},
    {"0000 0101 01", 18},
    {"0000 0101 00", 19},
    {"0000 0100 11", 20},
    {"0000 0100 10", 21},
    {"0000 0100 011", 22},
    {"0000 0100 010", 23},
    {"0000 0100 001", 24},
    {"0000 0100 000", 25},
    {"0000 0011 111", 26},
    {"0000 0011 110", 27},
    {"0000 0011 101", 28},
    {"0000 0011 100", 29},
    {"0000 0011 011", 30},
    {"0000 0011 010", 31},
    {"0000 0011 001", 32},
    {"0000 0011 000", 33},
    {"0000 0001 000", kMbaEscape},
    {"0000 0001 111", kMbaStuffing},
}};
BRIVANE_VLC(kMbaTable, kMbaCodes);

// macroblock_type flags.
constexpr int kMbQuant = 1;
// Each flag is a separate bit, so a macroblock_type value is their OR and callers test single
// bits.
constexpr int kMbForward = 2;
constexpr int kMbBackward = 4;
constexpr int kMbPattern = 8;
constexpr int kMbIntra = 16;

// Values are flag sets; only the second code adds kMbQuant.
inline constexpr std::array<VlcCode, 2> kMbTypeICodes{{
    {"1", kMbIntra},
    {"01", kMbQuant | kMbIntra},
}};
BRIVANE_VLC(kMbTypeITable, kMbTypeICodes);

// No P code carries kMbBackward; intra codes carry neither motion flag.
inline constexpr std::array<VlcCode, 7> kMbTypePCodes{{
    {"1", kMbForward | kMbPattern},
    {"01", kMbPattern},
    {"001", kMbForward},
    {"0001 1", kMbIntra},
    {"0001 0", kMbQuant | kMbForward | kMbPattern},
    {"0000 1", kMbQuant | kMbPattern},
    {"0000 01", kMbQuant | kMbIntra},
}};
BRIVANE_VLC(kMbTypePTable, kMbTypePCodes);

inline constexpr std::array<VlcCode, 11> kMbTypeBCodes{{
    {"10", kMbForward | kMbBackward},
    {"11", kMbForward | kMbBackward | kMbPattern},
    {"010", kMbBackward},
    {"011", kMbBackward | kMbPattern},
    {"0010", kMbForward},
    {"0011", kMbForward | kMbPattern},
    {"0001 1", kMbIntra},
    {"0001 0", kMbQuant | kMbForward | kMbBackward | kMbPattern},
    {"0000 11", kMbQuant | kMbForward | kMbPattern},
    {"0000 10", kMbQuant | kMbBackward | kMbPattern},
    {"0000 01", kMbQuant | kMbIntra},
}};
BRIVANE_VLC(kMbTypeBTable, kMbTypeBCodes);

// Each value is a six-bit block pattern from 0 to 63, one bit per block. The longest code is 9
// bits.
inline constexpr std::array<VlcCode, 64> kCbpCodes{{
    {"111", 60},         {"1101", 4},         {"1100", 8},         {"1011", 16},
    {"1010", 32},        {"1001 1", 12},      {"1001 0", 48},      {"1000 1", 20},
    {"1000 0", 40},      {"0111 1", 28},      {"0111 0", 44},      {"0110 1", 52},
    {"0110 0", 56},      {"0101 1", 1},       {"0101 0", 61},      {"0100 1", 2},
    {"0100 0", 62},      {"0011 11", 24},     {"0011 10", 36},     {"0011 01", 3},
    {"0011 00", 63},     {"0010 111", 5},     {"0010 110", 9},     {"0010 101", 17},
    {"0010 100", 33},    {"0010 011", 6},     {"0010 010", 10},    {"0010 001", 18},
    {"0010 000", 34},    {"0001 1111", 7},    {"0001 1110", 11},   {"0001 1101", 19},
    {"0001 1100", 35},   {"0001 1011", 13},   {"0001 1010", 49},   {"0001 1001", 21},
    {"0001 1000", 41},   {"0001 0111", 14},   {"0001 0110", 50},   {"0001 0101", 22},
    {"0001 0100", 42},   {"0001 0011", 15},   {"0001 0010", 51},   {"0001 0001", 23},
    {"0001 0000", 43},   {"0000 1111", 25},   {"0000 1110", 37},   {"0000 1101", 26},
    {"0000 1100", 38},   {"0000 1011", 29},   {"0000 1010", 45},   {"0000 1001", 53},
    {"0000 1000", 57},   {"0000 0111", 30},   {"0000 0110", 46},   {"0000 0101", 54},
    {"0000 0100", 58},   {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0},
}};
BRIVANE_VLC(kCbpTable, kCbpCodes);

// motion_code magnitudes; a sign bit follows every code but the one for 0.
inline constexpr std::array<VlcCode, 17> kMotionCodes{{
    {"1", 0},
    {"01", 1},
    {"001", 2},
    {"0001", 3},
    {"0000 11", 4},
    {"0000 101", 5},
    {"0000 100", 6},
    {"0000 011", 7},
    {"0000 0101 1", 8},
    {"0000 0101 0", 9},
    {"0000 0100 1", 10},
    {"0000 0100 01", 11},
    {"0000 0100 00", 12},
    {"0000 0011 11", 13},
    {"0000 0011 10", 14},
    {"0000 0011 01", 15},
    {"0000 0011 00", 16},
}};
// The magnitude comes from the lookup; the caller reads the sign bit after every code but "1", the
// code for 0.
BRIVANE_VLC(kMotionTable, kMotionCodes);

// Values are dct_dc_size_luminance; the longest code is 9 bits.
inline constexpr std::array<VlcCode, 12> kDcSizeLumaCodes{{
    {"100", 0},
    {"00", 1},
    {"01", 2},
    {"101", 3},
    {"110", 4},
    {"1110", 5},
    {"1111 0", 6},
    {"1111 10", 7},
    {"1111 110", 8},
    {"1111 1110", 9},
    {"1111 1111 0", 10},
    {"1111 1111 1", 11},
}};
// Values are dct_dc_size_chrominance. The last two codes are 10 bits, one longer than the luma
// codes.
inline constexpr std::array<VlcCode, 12> kDcSizeChromaCodes{{
    {"00", 0},
    {"01", 1},
    {"10", 2},
    {"110", 3},
    {"1110", 4},
    {"1111 0", 5},
    {"1111 10", 6},
    {"1111 110", 7},
    {"1111 1110", 8},
    {"1111 1111 0", 9},
    {"1111 1111 10", 10},
    {"1111 1111 11", 11},
}};

// The dc size codes have runs of leading ones, so they get plain tables
// indexed by their longest length.
template <int L, size_t K>
constexpr std::array<VlcEntry, (1u << L)> buildFlat(const std::array<VlcCode, K>& codes) {
  std::array<VlcEntry, (1u << L)> t{};
  for (const auto& c : codes) {
    int len = detail::codeLength(c.bits);
    uint32_t v = detail::codeValue(c.bits);
    for (uint32_t i = 0; i < (1u << (L - len)); ++i) {
      auto& e = t[(v << (L - len)) | i];
      e.value = c.value;
      e.length = static_cast<uint8_t>(len);
    }
  }
  return t;
}
// Indexed by the next 9 bits of the stream, matching the longest luma code.
inline constexpr auto kDcSizeLumaTable = buildFlat<9>(kDcSizeLumaCodes);
// Indexed by the next 10 bits of the stream.
inline constexpr auto kDcSizeChromaTable = buildFlat<10>(kDcSizeChromaCodes);

// DCT coefficients, table zero: (run, level); a sign bit follows each code.
// "1s" for the first coefficient of a non-intra block is handled by the caller.
inline constexpr std::array<VlcCode, 113> kDctZeroCodes{{
    {"10", 0, kRunEndOfBlock},
    {"0000 01", 0, kRunEscape},
    {"11", 1, 0},
    {"011", 1, 1},
    {"0100", 2, 0},
    {"0101", 1, 2},
    {"0010 1", 3, 0},
    {"0011 1", 1, 3},
    {"0011 0", 1, 4},
    {"0001 10", 2, 1},
    {"0001 11", 1, 5},
    {"0001 01", 1, 6},
    {"0001 00", 1, 7},
    {"0000 110", 4, 0},
    {"0000 100", 2, 2},
    {"0000 111", 1, 8},
    {"0000 101", 1, 9},
    {"0010 0110", 5, 0},
    {"0010 0001", 6, 0},
    {"0010 0101", 3, 1},
    {"0010 0100", 2, 3},
    {"0010 0111", 1, 10},
    {"0010 0011", 1, 11},
    {"0010 0010", 1, 12},
    {"0010 0000", 1, 13},
    {"0000 0010 10", 7, 0},
    {"0000 0011 00", 4, 1},
    {"0000 0010 11", 3, 2},
    {"0000 0011 11", 2, 4},
    {"0000 0010 01", 2, 5},
    {"0000 0011 10", 1, 14},
    {"0000 0011 01", 1, 15},
    {"0000 0010 00", 1, 16},
    {"0000 0001 1101", 8, 0},
    {"0000 0001 1000", 9, 0},
    {"0000 0001 0011", 10, 0},
    {"0000 0001 0000", 11, 0},
    {"0000 0001 1011", 5, 1},
    {"0000 0001 0100", 4, 2},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 3, 4},
    {"0000 0001 1110", 2, 6},
    {"0000 0001 0101", 2, 7},
    {"0000 0001 0001", 2, 8},
    {"0000 0001 1111", 1, 17},
    {"0000 0001 1010", 1, 18},
    {"0000 0001 1001", 1, 19},
    {"0000 0001 0111", 1, 20},
    {"0000 0001 0110", 1, 21},
    {"0000 0000 1101 0", 12, 0},
    {"0000 0000 1100 1", 13, 0},
    {"0000 0000 1100 0", 14, 0},
    {"0000 0000 1011 1", 15, 0},
    {"0000 0000 1011 0", 6, 1},
    {"0000 0000 1010 1", 7, 1},
    {"0000 0000 1010 0", 5, 2},
    {"0000 0000 1001 1", 4, 3},
    {"0000 0000 1001 0", 3, 5},
    {"0000 0000 1000 1", 2, 9},
    {"0000 0000 1000 0", 2, 10},
    {"0000 0000 1111 1", 1, 22},
    {"0000 0000 1111 0", 1, 23},
    {"0000 0000 1110 1", 1, 24},
    {"0000 0000 1110 0", 1, 25},
    {"0000 0000 1101 1", 1, 26},
    {"0000 0000 0111 11", 16, 0},
    {"0000 0000 0111 10", 17, 0},
    {"0000 0000 0111 01", 18, 0},
    {"0000 0000 0111 00", 19, 0},
    {"0000 0000 0110 11", 20, 0},
    {"0000 0000 0110 10", 21, 0},
    {"0000 0000 0110 01", 22, 0},
    {"0000 0000 0110 00", 23, 0},
    {"0000 0000 0101 11", 24, 0},
    {"0000 0000 0101 10", 25, 0},
    {"0000 0000 0101 01", 26, 0},
    {"0000 0000 0101 00", 27, 0},
    {"0000 0000 0100 11", 28, 0},
    {"0000 0000 0100 10", 29, 0},
    {"0000 0000 0100 01", 30, 0},
    {"0000 0000 0100 00", 31, 0},
    {"0000 0000 0011 000", 32, 0},
    {"0000 0000 0010 111", 33, 0},
    {"0000 0000 0010 110", 34, 0},
    {"0000 0000 0010 101", 35, 0},
    {"0000 0000 0010 100", 36, 0},
    {"0000 0000 0010 011", 37, 0},
    {"0000 0000 0010 010", 38, 0},
    {"0000 0000 0010 001", 39, 0},
    {"0000 0000 0010 000", 40, 0},
    {"0000 0000 0011 111", 8, 1},
    {"0000 0000 0011 110", 9, 1},
    {"0000 0000 0011 101", 10, 1},
    {"0000 0000 0011 100", 11, 1},
    {"0000 0000 0011 011", 12, 1},
    {"0000 0000 0011 010", 13, 1},
    {"0000 0000 0011 001", 14, 1},
    {"0000 0000 0001 0011", 15, 1},
    {"0000 0000 0001 0010", 16, 1},
    {"0000 0000 0001 0001", 17, 1},
    {"0000 0000 0001 0000", 18, 1},
    {"0000 0000 0001 0100", 3, 6},
    {"0000 0000 0001 1010", 2, 11},
    {"0000 0000 0001 1001", 2, 12},
    {"0000 0000 0001 1000", 2, 13},
    {"0000 0000 0001 0111", 2, 14},
    {"0000 0000 0001 0110", 2, 15},
    {"0000 0000 0001 0101", 2, 16},
    {"0000 0000 0001 1111", 1, 27},
    {"0000 0000 0001 1110", 1, 28},
    {"0000 0000 0001 1101", 1, 29},
    {"0000 0000 0001 1100", 1, 30},
    {"0000 0000 0001 1011", 1, 31},
}};
// Split table for codes the fast table does not resolve, because they are longer than kDctFastBits
// with their sign.
BRIVANE_VLC(kDctZeroTable, kDctZeroCodes);

// DCT coefficients, table one (intra blocks with intra_vlc_format set).
inline constexpr std::array<VlcCode, 113> kDctOneCodes{{
    {"0110", 0, kRunEndOfBlock},
    {"0000 01", 0, kRunEscape},
    {"10", 1, 0},
    {"010", 1, 1},
    {"110", 2, 0},
    {"0010 1", 1, 2},
    {"0111", 3, 0},
    {"0011 1", 1, 3},
    {"0001 10", 1, 4},
    {"0011 0", 2, 1},
    {"0001 11", 1, 5},
    {"0000 110", 1, 6},
    {"0000 100", 1, 7},
    {"1110 0", 4, 0},
    {"0000 111", 2, 2},
    {"0000 101", 1, 8},
    {"1111 000", 1, 9},
    {"1110 1", 5, 0},
    {"0001 01", 6, 0},
    {"1111 001", 3, 1},
    {"0010 0110", 2, 3},
    {"1111 010", 1, 10},
    {"0010 0001", 1, 11},
    {"0010 0101", 1, 12},
    {"0010 0100", 1, 13},
    {"0001 00", 7, 0},
    {"0010 0111", 4, 1},
    {"1111 1100", 3, 2},
    {"1111 1101", 2, 4},
    {"0000 0010 0", 2, 5},
    {"0000 0010 1", 1, 14},
    {"0000 0011 1", 1, 15},
    {"0000 0011 01", 1, 16},
    {"1111 011", 8, 0},
    {"1111 100", 9, 0},
    {"0010 0011", 10, 0},
    {"0010 0010", 11, 0},
    {"0010 0000", 5, 1},
    {"0000 0011 00", 4, 2},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 3, 4},
    {"0000 0001 1110", 2, 6},
    {"0000 0001 0101", 2, 7},
    {"0000 0001 0001", 2, 8},
    {"0000 0001 1111", 1, 17},
    {"0000 0001 1010", 1, 18},
    {"0000 0001 1001", 1, 19},
    {"0000 0001 0111", 1, 20},
    {"0000 0001 0110", 1, 21},
    {"1111 1010", 12, 0},
    {"1111 1011", 13, 0},
    {"1111 1110", 14, 0},
    {"1111 1111", 15, 0},
    {"0000 0000 1011 0", 6, 1},
    {"0000 0000 1010 1", 7, 1},
    {"0000 0000 1010 0", 5, 2},
    {"0000 0000 1001 1", 4, 3},
    {"0000 0000 1001 0", 3, 5},
    {"0000 0000 1000 1", 2, 9},
    {"0000 0000 1000 0", 2, 10},
    {"0000 0000 1111 1", 1, 22},
    {"0000 0000 1111 0", 1, 23},
    {"0000 0000 1110 1", 1, 24},
    {"0000 0000 1110 0", 1, 25},
    {"0000 0000 1101 1", 1, 26},
    {"0000 0000 0111 11", 16, 0},
    {"0000 0000 0111 10", 17, 0},
    {"0000 0000 0111 01", 18, 0},
    {"0000 0000 0111 00", 19, 0},
    {"0000 0000 0110 11", 20, 0},
    {"0000 0000 0110 10", 21, 0},
    {"0000 0000 0110 01", 22, 0},
    {"0000 0000 0110 00", 23, 0},
    {"0000 0000 0101 11", 24, 0},
    {"0000 0000 0101 10", 25, 0},
    {"0000 0000 0101 01", 26, 0},
    {"0000 0000 0101 00", 27, 0},
    {"0000 0000 0100 11", 28, 0},
    {"0000 0000 0100 10", 29, 0},
    {"0000 0000 0100 01", 30, 0},
    {"0000 0000 0100 00", 31, 0},
    {"0000 0000 0011 000", 32, 0},
    {"0000 0000 0010 111", 33, 0},
    {"0000 0000 0010 110", 34, 0},
    {"0000 0000 0010 101", 35, 0},
    {"0000 0000 0010 100", 36, 0},
    {"0000 0000 0010 011", 37, 0},
    {"0000 0000 0010 010", 38, 0},
    {"0000 0000 0010 001", 39, 0},
    {"0000 0000 0010 000", 40, 0},
    {"0000 0000 0011 111", 8, 1},
    {"0000 0000 0011 110", 9, 1},
    {"0000 0000 0011 101", 10, 1},
    {"0000 0000 0011 100", 11, 1},
    {"0000 0000 0011 011", 12, 1},
    {"0000 0000 0011 010", 13, 1},
    {"0000 0000 0011 001", 14, 1},
    {"0000 0000 0001 0011", 15, 1},
    {"0000 0000 0001 0010", 16, 1},
    {"0000 0000 0001 0001", 17, 1},
    {"0000 0000 0001 0000", 18, 1},
    {"0000 0000 0001 0100", 3, 6},
    {"0000 0000 0001 1010", 2, 11},
    {"0000 0000 0001 1001", 2, 12},
    {"0000 0000 0001 1000", 2, 13},
    {"0000 0000 0001 0111", 2, 14},
    {"0000 0000 0001 0110", 2, 15},
    {"0000 0000 0001 0101", 2, 16},
    {"0000 0000 0001 1111", 1, 27},
    {"0000 0000 0001 1110", 1, 28},
    {"0000 0000 0001 1101", 1, 29},
    {"0000 0000 0001 1100", 1, 30},
    {"0000 0000 0001 1011", 1, 31},
}};
// The split table paired with kDctOneFast.
BRIVANE_VLC(kDctOneTable, kDctOneCodes);

// One-look coefficient decoding: the next 11 bits of the stream decide every
// code up to 10 bits long together with its sign bit, which covers nearly all
// coefficients in practice. The entry's step is the run plus one, so that
// adding it to the scan index moves to the coefficient; the end of block, the
// escape and the codes too long for the 11 bits (or no code at all) share one
// step that no index survives, which lets the loop test for them and for an
// index past the block at once.
constexpr int kDctFastBits = 11;
// Any scan index from 0 to 63 plus 100 is past 63, so one bound test catches special entries and a
// run running off the block alike.
constexpr uint8_t kDctSpecialStep = 100;
// Which special entry, in the level field of an entry with kDctSpecialStep.
constexpr int16_t kDctLongCode = 0;
// The only special entry with a length: the fast path consumes the end-of-block code itself.
constexpr int16_t kDctEndOfBlock = 1;
// Length 0: the escape reader consumes its own 6 bits along with the run and level after them.
constexpr int16_t kDctEscape = 2;

struct DctFastEntry {
  int16_t level = kDctLongCode;    // signed; for special entries, which one
  uint8_t step = kDctSpecialStep;  // run + 1
  uint8_t length = 0;              // bits taken, the sign bit included; 0 for
                                   // the escape and long codes, whose readers take them
};

template <size_t K>
constexpr std::array<DctFastEntry, (1u << kDctFastBits)> buildDctFast(
    const std::array<VlcCode, K>& codes) {
  // Default entries read as long codes with step 100 and length 0.
  std::array<DctFastEntry, (1u << kDctFastBits)> t{};
  for (const auto& c : codes) {
    int len = detail::codeLength(c.bits);
    uint32_t v = detail::codeValue(c.bits);
    bool special = c.run < 0;
    // Ordinary codes take one sign bit more than their code. A code is left out when the two
    // together exceed 11 bits, so 10-bit codes are the longest that fit.
    int taken = special ? len : len + 1;
    if (taken > kDctFastBits) continue;
    for (int sign = 0; sign < (special ? 1 : 2); ++sign) {
      // The sign bit follows the code and picks the sign of the stored level. Example in table
      // zero: "011" (run 1, level 1) takes 4 bits, so with sign 0 it fills indices 768 to 895 with
      // level 1, step 2 and length 4. Sign 1 fills 896 to 1023 with level -1.
      uint32_t code = special ? v : (v << 1) | static_cast<uint32_t>(sign);
      int fill = kDctFastBits - taken;
      for (uint32_t i = 0; i < (1u << fill); ++i) {
        auto& e = t[(code << fill) | i];
        if (c.run == kRunEndOfBlock) {
          e = DctFastEntry{kDctEndOfBlock, kDctSpecialStep, static_cast<uint8_t>(len)};
        } else if (c.run == kRunEscape) {
          // For table zero, "0000 01" leaves 5 free bits and fills indices 32 to 63.
          e = DctFastEntry{kDctEscape, kDctSpecialStep, 0};
        } else {
          e = DctFastEntry{static_cast<int16_t>(sign ? -c.value : c.value),
                           static_cast<uint8_t>(c.run + 1), static_cast<uint8_t>(taken)};
        }
      }
    }
  }
  return t;
}
// 2048 entries, indexed by the next 11 bits. Pairs with kDctZeroTable.
inline constexpr auto kDctZeroFast = buildDctFast(kDctZeroCodes);
// The fast table that goes with kDctOneTable.
inline constexpr auto kDctOneFast = buildDctFast(kDctOneCodes);

#undef BRIVANE_VLC

// Scan orders: the natural (row-major) index of each coefficient in transmission order.
inline constexpr std::array<uint8_t, 64> kZigzagScan{
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Its first four entries, 0, 8, 16 and 24, are the top four rows of column 0. Zigzag instead
// alternates between the row and the column, with 0, 1, 8, 16.
inline constexpr std::array<uint8_t, 64> kAlternateScan{
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

// Default intra quantiser matrix in natural order.
inline constexpr std::array<uint8_t, 64> kDefaultIntraMatrix{
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// quantiser_scale for q_scale_type 1.
inline constexpr std::array<uint8_t, 32> kNonLinearQuantiserScale{
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

}  // namespace brivane::video
