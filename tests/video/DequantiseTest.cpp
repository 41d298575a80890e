// SPDX-License-Identifier: GPL-2.0-or-later
// Inverse quantisation of single coefficients: MPEG-1 odd rounding, truncation toward zero,
// saturation, and MPEG-2 mismatch control.
#include <gtest/gtest.h>

#include "video/Dequantise.h"

namespace brivane::video {
namespace {

// Turns the run-time kind into the template argument, so one table of cases can test all four
// kinds. Each branch passes level and scaled through unchanged.
int reconstruct(Coefficients k, int level, int scaled) {
  switch (k) {
    case Coefficients::Mpeg1Intra:
      return reconstructLevel<Coefficients::Mpeg1Intra>(level, scaled);
    case Coefficients::Mpeg1NonIntra:
      return reconstructLevel<Coefficients::Mpeg1NonIntra>(level, scaled);
    case Coefficients::Mpeg2Intra:
      return reconstructLevel<Coefficients::Mpeg2Intra>(level, scaled);
    case Coefficients::Mpeg2NonIntra:
      return reconstructLevel<Coefficients::Mpeg2NonIntra>(level, scaled);
  }
  // Reached only for a value outside the four enumerators. Without it the function would end with
  // no return value.
  return 0;
}

// Example of the saturation rows: the MPEG-1 intra case is 255 x 7905 = 2015775, and 2015775 / 8
// truncates to 251971, which clamps to 2047. MPEG-2 intra 3 x 10 = 30, and 30 / 16 truncates to 1.
TEST(Dequantise, LevelsReconstructAsTheStandardsSay) {
  using enum Coefficients;
  // scaled is the matrix weight times the quantiser scale; expected values
  // are worked out by hand from the formulas of ISO/IEC 11172-2 and 13818-2.
  struct Case {
    // The dequantisation variant, which selects the template instantiation that reconstruct calls.
    Coefficients kind;
    int level;
    // The product of the matrix weight and the quantiser scale, given directly so each formula is
    // tested apart from any matrix.
    int scaled;
    int expected;
    // Shown through SCOPED_TRACE, so a failing row names the rule it checks.
    const char* why;
  } cases[] = {
      {Mpeg1Intra, 3, 8, 3, "MPEG-1 intra: level x scaled / 8, an odd result stays"},
      {Mpeg1Intra, 1, 16, 1, "MPEG-1 intra: an even result (2) is made odd toward zero"},
      {Mpeg1Intra, -1, 16, -1, "MPEG-1 intra: a negative even result goes toward zero too"},
      {Mpeg1Intra, 1, 15, 1, "MPEG-1 intra: the magnitude is truncated (15/8 = 1) first"},
      {Mpeg1Intra, 1, 7, 0, "MPEG-1 intra: zero is not made odd"},
      {Mpeg1Intra, 255, 7905, 2047, "MPEG-1 intra: a large product saturates at 2047"},
      {Mpeg1Intra, -255, 7905, -2048, "MPEG-1 intra: and at -2048 below"},
      {Mpeg1NonIntra, 1, 16, 3, "MPEG-1 non-intra: (2|level| + 1) x scaled / 16"},
      {Mpeg1NonIntra, 1, 32, 5, "MPEG-1 non-intra: an even result (6) is made odd toward zero"},
      {Mpeg1NonIntra, -2, 32, -9, "MPEG-1 non-intra: -10 becomes -9, toward zero"},
      {Mpeg1NonIntra, 1, 5, 0, "MPEG-1 non-intra: 15/16 truncates to zero, which stays"},
      {Mpeg1NonIntra, -255, 7905, -2048, "MPEG-1 non-intra: saturates at -2048"},
      {Mpeg2Intra, 3, 10, 1, "MPEG-2 intra: level x scaled / 16, truncated"},
      {Mpeg2Intra, -3, 10, -1, "MPEG-2 intra: a negative product truncates toward zero, not down"},
      {Mpeg2Intra, 1, 32, 2, "MPEG-2 intra: even results stay even (no odd rounding)"},
      {Mpeg2Intra, 2047, 28560, 2047, "MPEG-2 intra: saturates at 2047"},
      {Mpeg2Intra, -2048, 28560, -2048, "MPEG-2 intra: and at -2048"},
      {Mpeg2NonIntra, 1, 32, 3, "MPEG-2 non-intra: (2 level + sign) x scaled / 32"},
      {Mpeg2NonIntra, 1, 16, 1, "MPEG-2 non-intra: 48/32 truncates to 1"},
      {Mpeg2NonIntra, -1, 16, -1, "MPEG-2 non-intra: -48/32 truncates toward zero to -1"},
      {Mpeg2NonIntra, 1, 64, 6, "MPEG-2 non-intra: even results stay even"},
      {Mpeg2NonIntra, 2047, 28560, 2047, "MPEG-2 non-intra: saturates at 2047"},
      {Mpeg2NonIntra, -2047, 28560, -2048, "MPEG-2 non-intra: and at -2048"},
  };
  // Every row runs even after a failure, because EXPECT_EQ does not stop the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(reconstruct(c.kind, c.level, c.scaled), c.expected);
  }
}

// Only the parity of sum matters. An even sum toggles the low bit of block[63]: 0 becomes 1, 1
// becomes 0, and -1 (all bits set) becomes -2.
TEST(Dequantise, MismatchControlMakesTheSumOdd) {
  struct Case {
    int sum;
    // The value block[63] holds before the call.
    int16_t last;
    int16_t expected;
    const char* why;
  } cases[] = {
      {0, 0, 1, "an even sum sets the last coefficient's low bit"},
      {4, 4, 5, "whatever the last coefficient holds"},
      {2, 1, 0, "a low bit already set is cleared"},
      {-2, -1, -2, "negative sums go by their parity as well"},
      {3, 0, 0, "an odd sum leaves the block alone"},
      {-3, 7, 7, "a negative odd sum too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Zeroed, so only the two positions set below hold anything.
    int16_t block[64] = {};
    // A nonzero sentinel at the first coefficient, so the check below catches a write to the wrong
    // end of the block.
    block[0] = 5;
    block[63] = c.last;
    controlMismatch(c.sum, block);
    EXPECT_EQ(block[63], c.expected);
    EXPECT_EQ(block[0], 5) << "only the last coefficient changes";
  }
}

}  // namespace
}  // namespace brivane::video
