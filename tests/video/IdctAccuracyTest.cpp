// SPDX-License-Identifier: GPL-2.0-or-later
// Every iDCT function of the built modules against the IEEE 1180-1990
// accuracy rules, using that standard's random blocks and reference transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CpuFeatures.h"
#include "platform/Files.h"
#include "platform/SharedLibrary.h"
#include "plugin-api/idct.h"
#include "tests/support/TestPaths.h"
#include "video/IdctHost.h"

namespace brivane::video {
namespace {

constexpr double kPi = 3.14159265358979323846;

// basis[k][n] = c(k)/2 cos((2n+1) k pi / 16): the orthonormal 8-point basis.
struct Basis {
  // Indexed [frequency][sample], so a transform sums over the second index.
  double v[8][8];
  Basis() {
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n)
        v[k][n] = (k == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * n + 1) * k * kPi / 16.0);
  }
};
const Basis kBasis;

// The standard's generator: integers in -low..high.
class Random1180 {
 public:
  // One linear congruential step, then the masked seed scaled into 0..low+high and shifted down by
  // low. For low = high = 5, x lies in [0, 11), giving -5..5.
  int next(int low, int high) {
    m_seed = m_seed * 1103515245u + 12345u;
    const double x = static_cast<double>(m_seed & 0x7FFFFFFEu) / 2147483647.0 * (low + high + 1);
    return static_cast<int>(x) - low;
  }

 private:
  // Starts at 1 for every new generator. Each range and sign makes its own, so the negated pass
  // draws the same sequence as the positive one.
  uint32_t m_seed = 1;
};

// Forward DCT in double precision, rounded and clipped to -2048..2047.
void forwardDct(const int pixels[64], int16_t coefficients[64]) {
  // A separable transform: one pass over each row, then one over each column of the row results.
  double rows[8][8];  // rows[y][u]
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      double sum = 0.0;
      for (int x = 0; x < 8; ++x) sum += pixels[8 * y + x] * kBasis.v[u][x];
      rows[y][u] = sum;
    }
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double sum = 0.0;
      for (int y = 0; y < 8; ++y) sum += rows[y][u] * kBasis.v[v][y];
      // floor(sum + 0.5) rounds halves upward, then the result is clamped to the coefficient
      // range.
      const double r = std::floor(sum + 0.5);
      coefficients[8 * v + u] = static_cast<int16_t>(std::max(-2048.0, std::min(2047.0, r)));
    }
}

// Reference inverse DCT in double precision, rounded and clipped to -256..255.
void referenceIdct(const int16_t coefficients[64], int out[64]) {
  // The same two separable passes as forwardDct, using the transposed basis.
  double rows[8][8];  // rows[v][x]
  for (int v = 0; v < 8; ++v)
    for (int x = 0; x < 8; ++x) {
      double sum = 0.0;
      for (int u = 0; u < 8; ++u) sum += coefficients[8 * v + u] * kBasis.v[u][x];
      rows[v][x] = sum;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double sum = 0.0;
      for (int v = 0; v < 8; ++v) sum += rows[v][x] * kBasis.v[v][y];
      const double r = std::floor(sum + 0.5);
      out[8 * y + x] = static_cast<int>(std::max(-256.0, std::min(255.0, r)));
    }
}

struct Function {
  // Module file name plus function index, used in traces and the summary.
  std::string name;
  IdctPluginInfo info;
};

// Every function the host would accept on this processor, from build/bin/Plugins.
std::vector<Function> allFunctions(std::vector<platform::SharedLibrary>& keep) {
  std::vector<Function> out;
  const uint32_t word = platform::cpuFeatureWord();
  for (const std::string& file : platform::listMatching(test::pluginDir(), "*.idct.plugin")) {
    platform::SharedLibrary lib;
    if (!lib.load(test::pluginDir() + "/" + file)) continue;
    // Libraries without the entry symbol are skipped and not kept.
    auto entry = reinterpret_cast<IdctEntryPoint>(lib.symbol(IDCT_ENTRY_NAME));
    if (!entry) continue;
    IdctPluginFuncs funcs{};
    entry(&funcs);
    // Guards against a module that leaves getCount or describe null.
    for (int32_t i = 0; funcs.getCount && funcs.describe && i < funcs.getCount(); ++i) {
      IdctPluginInfo info{};
      funcs.describe(i, &info);
      // Only functions with a transform, and whose requirements the host accepts for this
      // processor's feature word, are tested.
      if (info.transform && IdctHost::accepts(info.requirements, word))
        out.push_back({file + " #" + std::to_string(i), info});
    }
    // Keeps the library loaded, so the function pointers copied into out stay callable.
    keep.push_back(std::move(lib));
  }
  return out;
}

TEST(IdctAccuracyTest, EveryModuleFunctionMeetsIeee1180) {
  std::vector<platform::SharedLibrary> modules;
  const std::vector<Function> functions = allFunctions(modules);
  ASSERT_GE(functions.size(), 1u) << "no iDCT module in " << test::pluginDir();

  // The standard's three ranges, and its widest with coefficient rows 4-7 or
  // 2-7 cleared: the sparse blocks a function may take a shorter path for.
  struct Range {
    int low, high;
    int codedRows;
  } ranges[] = {{256, 255, 8}, {5, 5, 8}, {300, 300, 8}, {256, 255, 4}, {256, 255, 2}};
  // Blocks per range and sign. Every mean below divides by this.
  constexpr int kBlocks = 10000;

  for (const Range& range : ranges) {
    for (int sign : {1, -1}) {
      // The blocks and their reference results, shared by every function.
      Random1180 random;
      std::vector<std::array<int16_t, 64>> inputs(kBlocks);
      std::vector<std::array<int, 64>> expected(kBlocks);
      for (int b = 0; b < kBlocks; ++b) {
        int pixels[64];
        for (int& p : pixels) p = sign * random.next(range.low, range.high);
        forwardDct(pixels, inputs[b].data());
        // Cleared before the reference runs, so the expected output matches the sparse input.
        std::fill(inputs[b].begin() + 8 * range.codedRows, inputs[b].end(), int16_t{0});
        referenceIdct(inputs[b].data(), expected[b].data());
      }
      for (const Function& f : functions) {
        SCOPED_TRACE(f.name + " range -" + std::to_string(range.low) + ".." +
                     std::to_string(range.high) + (sign < 0 ? " negated" : "") + ", rows 0-" +
                     std::to_string(range.codedRows - 1));
        double sumError[64] = {}, sumSquared[64] = {};
        int peak = 0;
        // begin and end are optional and bracket each run of transforms.
        if (f.info.begin) f.info.begin();
        for (int b = 0; b < kBlocks; ++b) {
          alignas(16) int16_t block[64];
          // A fresh copy per block, because transform overwrites its input.
          std::copy(inputs[b].begin(), inputs[b].end(), block);
          f.info.transform(block);
          for (int i = 0; i < 64; ++i) {
            const int e = block[i] - expected[b][i];
            peak = std::max(peak, std::abs(e));
            sumError[i] += e;
            sumSquared[i] += e * e;
          }
        }
        if (f.info.end) f.info.end();
        double totalError = 0, totalSquared = 0, worstSquared = 0, worstError = 0;
        for (int i = 0; i < 64; ++i) {
          worstSquared = std::max(worstSquared, sumSquared[i] / kBlocks);
          worstError = std::max(worstError, std::fabs(sumError[i]) / kBlocks);
          // Per-position limits: mean square error at most 0.06 and mean error at most 0.015 for
          // each of the 64 outputs.
          EXPECT_LE(sumSquared[i] / kBlocks, 0.06) << "mean square error at " << i;
          EXPECT_LE(std::fabs(sumError[i]) / kBlocks, 0.015) << "mean error at " << i;
          totalError += sumError[i];
          totalSquared += sumSquared[i];
        }
        std::printf(
            "%-24s -%d..%d %s rows %d, peak %d, mse %.4f (worst %.4f), me %.5f (worst %.4f)\n",
            f.name.c_str(), range.low, range.high, sign < 0 ? "neg" : "pos", range.codedRows, peak,
            totalSquared / (64.0 * kBlocks), worstSquared, totalError / (64.0 * kBlocks),
            worstError);
        // No single output may differ from the reference by more than 1.
        EXPECT_LE(peak, 1);
        // Overall limits, averaged over all 64 x 10000 outputs: 0.02 for mean square error and
        // 0.0015 for mean error.
        EXPECT_LE(totalSquared / (64.0 * kBlocks), 0.02) << "overall mean square error";
        EXPECT_LE(std::fabs(totalError) / (64.0 * kBlocks), 0.0015) << "overall mean error";
      }
    }
  }
  // Checked once per function, outside begin and end, after all ranges.
  for (const Function& f : functions) {
    int16_t zero[64] = {};
    f.info.transform(zero);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(zero[i], 0) << f.name << ": all-zero in, all-zero out";
  }
}

}  // namespace
}  // namespace brivane::video
