// SPDX-License-Identifier: GPL-2.0-or-later
// The processor feature word from CPUID answers.
#include <gtest/gtest.h>

#include "platform/CpuFeatures.h"

namespace brivane::platform {
namespace {

// These are EDX bits from CPUID: MMX, SSE and SSE2 from standard function 1, and AMD's MMX
// extensions, extended 3DNow! and 3DNow! from extended function 0x80000001.
constexpr uint32_t kMmxBit = 1u << 23, kSseBit = 1u << 25, kSse2Bit = 1u << 26;
constexpr uint32_t kAmdMmxExtBit = 1u << 22, k3dNowExtBit = 1u << 30, k3dNowBit = 1u << 31;

TEST(CpuFeaturesTest, WordFromCpuidAnswers) {
  // Each case feeds the answers in as plain numbers, so the word is checked the same way on any
  // machine. The last case shows the extended EDX ignored when the highest extended function is
  // below 0x80000001. The fourth shows that missing system SSE support changes the word from 0x3F
  // to 0x0F.
  struct Case {
    uint32_t maxStandard, edx1, maxExtended, edxExt;
    bool osSavesSse;
    uint32_t word;
    const char* why;
  } cases[] = {
      {0, kMmxBit, 0x80000001u, k3dNowBit, true, 3, "no standard functions: 3"},
      {1, kMmxBit, 0, 0, true, 0x07, "Pentium MMX"},
      {2, kMmxBit | kSseBit | kSse2Bit, 0x80000008u, 0, true, 0x3F, "Pentium 4"},
      {2, kMmxBit | kSseBit | kSse2Bit, 0x80000008u, 0, false, 0x0F,
       "the system does not save SSE state: SSE and SSE2 cleared, integer SSE kept"},
      {1, kMmxBit, 0x80000001u, kAmdMmxExtBit | k3dNowBit | k3dNowExtBit, true, 0xCF, "Athlon"},
      {1, kMmxBit, 0x80000000u, k3dNowBit, true, 0x07, "extended function 1 not offered"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(featureWordFromCpuid(c.maxStandard, c.edx1, c.maxExtended, c.edxExt, c.osSavesSse),
              c.word)
        << c.why;
}

TEST(CpuFeaturesTest, ReportsTheMmxAndSseBaselineOfX86Processors) {
  // Only x86-64 builds compare the real processor's word; elsewhere the call runs but its result
  // is not checked.
  const uint32_t word = cpuFeatureWord();
#if defined(__x86_64__)
  // Every x86-64 processor has MMX, SSE and SSE2, and Linux enables them.
  const uint32_t baseline =
      kCpuHasCpuid | kCpuHasCpuid2 | kCpuMmx | kCpuMmxExt | kCpuSse | kCpuSse2;
  EXPECT_EQ(word & baseline, baseline);
#else
  (void)word;
#endif
}

}  // namespace
}  // namespace brivane::platform
