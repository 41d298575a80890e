// SPDX-License-Identifier: GPL-2.0-or-later
// Converting a PAL picture for the display: plain against SSE2 kernels.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "picture/ColourConvert.h"
#include "picture/FrameBuffer.h"

namespace {

using namespace brivane;

// Converts a 720x576 4:2:0 picture whole on each iteration. The source holds the same
// pseudo-random bytes on every run (seed 7). A null kernel table, which sse2ColourKernels() can
// return, skips the benchmark instead of converting.
void convertPal(benchmark::State& state, int32_t format, const ColourKernels* kernels,
                int32_t structure) {
  if (!kernels) {
    state.SkipWithError("no SSE2 kernels here");
    return;
  }
  FrameBuffer src, dst;
  src.setFormat(720, 576, kFormat420, structure);
  std::mt19937 random(7);
  for (size_t i = 0; i < src.sizeBytes(); ++i) src.data()[i] = static_cast<uint8_t>(random());
  dst.setFormat(720, 576, format);
  for (auto _ : state) {
    convertFrame(dst, src, *kernels);
    benchmark::DoNotOptimize(dst.data());
    // Without ClobberMemory the writes into dst could be dropped as never read.
    benchmark::ClobberMemory();
  }
  // Items are pixels, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * 720 * 576);
}

void BM_Pal420ToRgb32_Plain(benchmark::State& s) {
  convertPal(s, kFormatRgb32, &plainColourKernels(), 2);
}
void BM_Pal420ToRgb32_Sse2(benchmark::State& s) {
  convertPal(s, kFormatRgb32, sse2ColourKernels(), 2);
}
// The _Interlaced variants pass structure 1; the others pass 2.
void BM_Pal420ToRgb32_Sse2_Interlaced(benchmark::State& s) {
  convertPal(s, kFormatRgb32, sse2ColourKernels(), 1);
}
void BM_Pal420ToYuy2_Plain(benchmark::State& s) {
  convertPal(s, kFormatYuy2, &plainColourKernels(), 2);
}
void BM_Pal420ToYuy2_Sse2(benchmark::State& s) {
  convertPal(s, kFormatYuy2, sse2ColourKernels(), 2);
}
void BM_Pal420ToYuy2_Sse2_Interlaced(benchmark::State& s) {
  convertPal(s, kFormatYuy2, sse2ColourKernels(), 1);
}

BENCHMARK(BM_Pal420ToRgb32_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToRgb32_Sse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToRgb32_Sse2_Interlaced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToYuy2_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToYuy2_Sse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToYuy2_Sse2_Interlaced)->Unit(benchmark::kMicrosecond);

// Counts processor time of the calling thread only, so time the thread spends blocked or preempted
// is left out.
double threadMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Best of 20 conversions, in milliseconds of this thread's processor time.
double msPerPicture(int32_t format, const ColourKernels& kernels) {
  FrameBuffer src, dst;
  src.setFormat(720, 576, kFormat420, 1);
  std::mt19937 random(7);
  for (size_t i = 0; i < src.sizeBytes(); ++i) src.data()[i] = static_cast<uint8_t>(random());
  dst.setFormat(720, 576, format);
  double best = 1e300;
  // Keeping the smallest of 20 timings drops passes slowed by cold caches or interruptions.
  for (int i = 0; i < 20; ++i) {
    const double start = threadMs();
    convertFrame(dst, src, kernels);
    best = std::min(best, threadMs() - start);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The kernel table conversion uses by default. The printout compares its address with the plain
  // table to label which one it is.
  const ColourKernels& fast = activeColourKernels();
  const struct {
    const char* name;
    int32_t format;
  } targets[] = {{"32-bit RGB", kFormatRgb32}, {"YUY2", kFormatYuy2}};
  for (const auto& t : targets) {
    const double plain = msPerPicture(t.format, plainColourKernels());
    // The ratio is plain over active time: plain 2.4 ms against 0.6 ms prints "4.0x". With plain
    // kernels active it stays near 1.
    const double ms = msPerPicture(t.format, fast);
    std::printf(
        "720x576 4:2:0 to %-10s %.3f ms CPU per picture (%s kernels; plain %.3f ms, %.1fx); target "
        "under 1 ms\n",
        t.name, ms, &fast == &plainColourKernels() ? "plain" : "SSE2", plain, plain / ms);
  }
  return 0;
}
