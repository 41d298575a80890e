// SPDX-License-Identifier: GPL-2.0-or-later
// The coefficients the slice decoder hands to the inverse DCT for one intra macroblock built bit by
// bit: the intra DC rules (precision, predictor reset and carry, the differential's sign),
// saturation, and mismatch control over whole blocks, MPEG-2 and MPEG-1.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "video/SliceDecoder.h"

namespace brivane::video {
namespace {

using Block = std::array<int16_t, 64>;

// Every block the decoder transforms, in order. The function's own result is
// not flat, so that no block takes the shortcut for DC-only blocks.
std::vector<Block> g_transformed;
void captureIdct(int16_t* block) {
  Block b;
  std::copy_n(block, 64, b.begin());
  g_transformed.push_back(b);
  for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(i);
}

class BitWriter {
 public:
  // A code written as the standard's tables print it, "0110".
  void code(const std::string& bits) {
    for (char c : bits) bit(c == '1');
  }
  void value(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
  }
  // The end of the slice: zeros up to the next start code, a sequence end.
  std::vector<uint8_t> finish() {
    while (m_used % 8) bit(false);
    for (int b : {0, 0, 0, 0, 0, 1, 0xB7}) m_bytes.push_back(static_cast<uint8_t>(b));
    return m_bytes;
  }

 private:
  void bit(bool one) {
    if (m_used % 8 == 0) m_bytes.push_back(0);
    if (one) m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_used % 8));
    ++m_used;
  }
  std::vector<uint8_t> m_bytes;
  int m_used = 0;
};

// dct_dc_size_luminance and dct_dc_size_chrominance codes, by size.
const char* const kLumaDcSize[] = {"100",     "00",       "01",        "101",
                                   "110",     "1110",     "11110",     "111110",
                                   "1111110", "11111110", "111111110", "111111111"};
const char* const kChromaDcSize[] = {"00",       "01",        "10",         "110",
                                     "1110",     "11110",     "111110",     "1111110",
                                     "11111110", "111111110", "1111111110", "1111111111"};

// A DC differential as sent: its size, then the value's bits, negative ones
// as value + 2^size - 1.
void putDcDifferential(BitWriter& w, bool luma, int diff) {
  int size = 0;
  for (int a = diff < 0 ? -diff : diff; a; a >>= 1) ++size;
  w.code((luma ? kLumaDcSize : kChromaDcSize)[size]);
  if (size) w.value(static_cast<uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
}

struct Coefficient {
  int run;
  int level;
};

// One intra block: the DC differential, then each coefficient as an escape
// (the same code in both tables), then end of block ("10" in table zero).
void putBlock(BitWriter& w, bool mpeg2, bool luma, int dcDiff,
              const std::vector<Coefficient>& coefficients) {
  putDcDifferential(w, luma, dcDiff);
  for (const Coefficient& c : coefficients) {
    w.code("000001");
    w.value(static_cast<uint32_t>(c.run), 6);
    if (mpeg2) {
      w.value(static_cast<uint32_t>(c.level) & 0xFFF, 12);
    } else {
      w.value(static_cast<uint32_t>(c.level) & 0xFF, 8);  // levels -127..127
    }
  }
  w.code("10");
}

struct Macroblock {
  bool mpeg2 = true;
  int intraDcPrecision = 0;
  int quantiserCode = 1;
  std::array<int, 6> dcDiff{};                             // per block: Y0-Y3, Cb, Cr
  std::array<std::vector<Coefficient>, 6> coefficients{};  // per block
};

// Decodes a 16x16 I picture of one slice with that one macroblock; the
// blocks handed to the transform, in natural order.
std::vector<Block> transformedBlocks(const Macroblock& mb) {
  SequenceHeader seq;
  seq.mpeg2 = mb.mpeg2;
  seq.horizontalSize = seq.verticalSize = 16;
  // Flat weights of 16: an MPEG-2 intra coefficient is then level x 2 x
  // quantiser code, an MPEG-1 one level x 2 x code made odd.
  seq.intraMatrix.fill(16);
  seq.chromaIntraMatrix.fill(16);
  PictureHeader pic;
  pic.codingType = kPictureI;
  pic.intraDcPrecision = mb.intraDcPrecision;

  BitWriter w;
  w.value(static_cast<uint32_t>(mb.quantiserCode), 5);
  w.code("0");  // intra_slice_flag or extra_bit_slice
  w.code("1");  // macroblock_address_increment 1
  w.code("1");  // macroblock_type: intra
  for (int b = 0; b < 6; ++b) putBlock(w, mb.mpeg2, b < 4, mb.dcDiff[b], mb.coefficients[b]);
  const std::vector<uint8_t> bytes = w.finish();

  std::array<uint8_t, 16 * 16 + 2 * 8 * 8> samples{};
  PlaneSet planes;
  planes.plane[0] = samples.data();
  planes.plane[1] = samples.data() + 256;
  planes.plane[2] = samples.data() + 320;
  planes.pitch[0] = 16;
  planes.pitch[1] = planes.pitch[2] = 8;
  planes.width = planes.height = 16;
  SliceContext ctx;
  ctx.seq = &seq;
  ctx.pic = &pic;
  ctx.current = ctx.currentFrame = planes;
  ctx.idct = captureIdct;

  SliceDecoder decoder;
  decoder.beginPicture(ctx);
  g_transformed.clear();  // what learning the function's DC results sent
  MemoryByteSource source(bytes.data(), bytes.size());
  BitReader bits;
  bits.setSource(&source);
  bits.reset();
  decoder.decodeSlice(bits, 1);
  EXPECT_EQ(decoder.faults(), 0);
  EXPECT_EQ(decoder.nextAddress(), 1);
  return g_transformed;
}

// Coefficient 1 of the zigzag scan is natural position 1; coefficient 2 is 8.
constexpr int kSecond = 1;
constexpr int kThird = 8;

TEST(IntraBlockRules, DcFollowsPrecisionPredictorAndSign) {
  struct Case {
    bool mpeg2;
    int precision;
    std::array<int, 6> dcDiff;
    std::array<int, 6> expectedDc;  // as the transform gets it: DC value - 1024
    const char* why;
  } cases[] = {
      {true, 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, "precision 8 bits: reset 128, x 8"},
      {true, 1, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, "9 bits: reset 256, x 4"},
      {true, 3, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, "11 bits: reset 1024, x 1"},
      {true, 0, {5, 0, -3, 0, 0, 0}, {40, 40, 16, 16, 0, 0}, "luma blocks carry the predictor"},
      {true, 2, {-4, 4, 0, 0, 7, -7}, {-8, 0, 0, 0, 14, -14}, "Cb and Cr keep their own"},
      {true, 0, {-128, 0, 0, 0, -1, 1}, {-1024, -1024, -1024, -1024, -8, 8}, "down to black"},
      {true,
       3,
       {1024, 2047, 0, 0, 0, 0},
       {1023, 1023, 1023, 1023, 0, 0},
       "a predictor above 2047 saturates"},
      {true,
       1,
       {-800, 0, 0, 0, 0, 0},
       {-3072, -3072, -3072, -3072, 0, 0},
       "one below -2048 as well"},
      {false, 0, {3, -1, 0, 0, -2, 2}, {24, 16, 16, 16, -16, 16}, "MPEG-1: reset 128, x 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Macroblock mb;
    mb.mpeg2 = c.mpeg2;
    mb.intraDcPrecision = c.precision;
    mb.dcDiff = c.dcDiff;
    const std::vector<Block> blocks = transformedBlocks(mb);
    ASSERT_EQ(blocks.size(), 6u);
    for (int b = 0; b < 6; ++b) EXPECT_EQ(blocks[b][0], c.expectedDc[b]) << "block " << b;
  }
}

TEST(IntraBlockRules, WholeBlocksSaturateAndControlMismatch) {
  struct Case {
    bool mpeg2;
    int quantiserCode;
    std::vector<Coefficient> coefficients;  // of block 0; the other blocks are DC only
    int16_t second, third, last;            // block 0 at natural positions 1, 8 and 63
    const char* why;
  } cases[] = {
      {true, 1, {}, 0, 0, 1, "DC 1024 alone is an even sum: the last bit is set"},
      {true, 1, {{0, 1}}, 2, 0, 1, "1024 + 2 is even too"},
      {true, 3, {{0, 1}}, 6, 0, 1, "a scale of 6: 1024 + 6"},
      {true, 1, {{0, 1}, {0, 1}, {60, 1}}, 2, 2, 3, "a coded last coefficient of 2 becomes 3"},
      {true, 31, {{0, 2047}}, 2047, 0, 0, "saturated at 2047; 1024 + 2047 is odd, no change"},
      {true, 31, {{0, -2047}}, -2048, 0, 1, "saturated at -2048; the sum is even again"},
      {true,
       31,
       {{0, 2047}, {0, 1}},
       2047,
       62,
       0,
       "the sum adds the saturated value: 1024 + 2047 + 62 is odd"},
      {false, 1, {}, 0, 0, 0, "MPEG-1 has no mismatch control"},
      {false, 1, {{0, 1}, {0, -3}}, 1, -5, 0, "MPEG-1: 2 and -6 are made odd toward zero"},
      {false, 31, {{0, 127}}, 2047, 0, 0, "MPEG-1 saturates as well"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Macroblock mb;
    mb.mpeg2 = c.mpeg2;
    mb.quantiserCode = c.quantiserCode;
    mb.coefficients[0] = c.coefficients;
    const std::vector<Block> blocks = transformedBlocks(mb);
    ASSERT_EQ(blocks.size(), 6u);
    const Block& b = blocks[0];
    EXPECT_EQ(b[kSecond], c.second);
    EXPECT_EQ(b[kThird], c.third);
    EXPECT_EQ(b[63], c.last);
    for (int i = 2; i < 63; ++i) {
      if (i == kThird) continue;
      EXPECT_EQ(b[i], 0) << "position " << i;
    }
  }
}

}  // namespace
}  // namespace brivane::video
