// SPDX-License-Identifier: GPL-2.0-or-later
// The iDCT modules' transforms on the host's timing blocks; prints how much
// faster each is than the plain module.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/CpuFeatures.h"
#include "platform/Files.h"
#include "platform/SharedLibrary.h"
#include "plugin-api/idct.h"
#include "tests/support/TestPaths.h"
#include "video/IdctHost.h"

namespace {

using namespace brivane;

struct Loaded {
  std::vector<platform::SharedLibrary> modules;
  std::map<std::string, IdctTransformFunc> transforms;  // by "file #index"
};

Loaded& loaded() {
  static Loaded l = [] {
    Loaded out;
    const uint32_t word = platform::cpuFeatureWord();
    for (const std::string& file : platform::listMatching(test::pluginDir(), "*.idct.plugin")) {
      platform::SharedLibrary lib;
      if (!lib.load(test::pluginDir() + "/" + file)) continue;
      auto entry = reinterpret_cast<IdctEntryPoint>(lib.symbol(IDCT_ENTRY_NAME));
      if (!entry) continue;
      IdctPluginFuncs funcs{};
      entry(&funcs);
      if (!funcs.getCount || !funcs.describe || funcs.getCount() < 1) continue;
      for (int32_t i = 0; i < funcs.getCount(); ++i) {
        IdctPluginInfo info{};
        funcs.describe(i, &info);
        if (info.transform && video::IdctHost::accepts(info.requirements, word))
          out.transforms[file + " #" + std::to_string(i)] = info.transform;
      }
      out.modules.push_back(std::move(lib));
    }
    return out;
  }();
  return l;
}

// 250 blocks of values 0..2048, the host's timing data.
std::vector<int16_t> timingBlocks() {
  std::vector<int16_t> v(250 * 64);
  uint32_t seed = 1;
  for (int16_t& x : v) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<int16_t>(static_cast<double>(seed & 0x7FFFFFFEu) / 2147483647.0 * 2049.0);
  }
  return v;
}

// Transforms the 250 blocks in place, as the host's timing does: from the
// second round on each block holds the previous result. The transforms take
// the same time whatever the values, and no copying is timed with them.
void runBlocks(IdctTransformFunc f, std::vector<int16_t>& blocks) {
  for (size_t b = 0; b < blocks.size(); b += 64) f(blocks.data() + b);
}

void BM_Idct(benchmark::State& state, const std::string& module) {
  auto it = loaded().transforms.find(module);
  if (it == loaded().transforms.end()) {
    state.SkipWithError((module + " not built or not usable here").c_str());
    return;
  }
  std::vector<int16_t> scratch = timingBlocks();
  for (auto _ : state) {
    runBlocks(it->second, scratch);
    benchmark::DoNotOptimize(scratch.data());
  }
  state.SetItemsProcessed(state.iterations() * 250);
}

BENCHMARK_CAPTURE(BM_Idct, plain, std::string("plain.idct.plugin #0"));
BENCHMARK_CAPTURE(BM_Idct, sse2, std::string("sse2.idct.plugin #0"));
BENCHMARK_CAPTURE(BM_Idct, sse2_rows_columns, std::string("sse2.idct.plugin #1"));

// This thread's processor time in nanoseconds: other programs on a busy
// machine do not count.
double threadNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Best of five rounds of 250 x 40 blocks, in nanoseconds per block.
double nsPerBlock(IdctTransformFunc f) {
  std::vector<int16_t> scratch = timingBlocks();
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const double start = threadNs();
    for (int i = 0; i < 40; ++i) runBlocks(f, scratch);
    best = std::min(best, (threadNs() - start) / (40 * 250));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& t = loaded().transforms;
  auto plain = t.find("plain.idct.plugin #0");
  if (plain == t.end()) return 0;
  const double plainNs = nsPerBlock(plain->second);
  std::printf("iDCT %-23s %7.1f ns CPU per block\n", plain->first.c_str(), plainNs);
  for (const auto& [name, f] : t) {
    if (name == plain->first) continue;
    const double ns = nsPerBlock(f);
    std::printf(
        "iDCT %-23s %7.1f ns CPU per block: %.1fx as fast as the plain module (target at least "
        "4x)\n",
        name.c_str(), ns, plainNs / ns);
  }
  return 0;
}
