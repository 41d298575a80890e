// SPDX-License-Identifier: GPL-2.0-or-later
// Converting a PAL picture for the display: plain against SSE2 kernels.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/ColourConvert.h"
#include "engine/FrameBuffer.h"

namespace {

using namespace brivane;

void convertPal(benchmark::State& state, int32_t format, const ColourKernels* kernels, int32_t structure) {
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
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 720 * 576);
}

void BM_Pal420ToRgb32_Plain(benchmark::State& s) { convertPal(s, kFormatRgb32, &plainColourKernels(), 2); }
void BM_Pal420ToRgb32_Sse2(benchmark::State& s) { convertPal(s, kFormatRgb32, sse2ColourKernels(), 2); }
void BM_Pal420ToRgb32_Sse2_Interlaced(benchmark::State& s) { convertPal(s, kFormatRgb32, sse2ColourKernels(), 1); }
void BM_Pal420ToYuy2_Plain(benchmark::State& s) { convertPal(s, kFormatYuy2, &plainColourKernels(), 2); }
void BM_Pal420ToYuy2_Sse2(benchmark::State& s) { convertPal(s, kFormatYuy2, sse2ColourKernels(), 2); }
void BM_Pal420ToYuy2_Sse2_Interlaced(benchmark::State& s) { convertPal(s, kFormatYuy2, sse2ColourKernels(), 1); }

BENCHMARK(BM_Pal420ToRgb32_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToRgb32_Sse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToRgb32_Sse2_Interlaced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToYuy2_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToYuy2_Sse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pal420ToYuy2_Sse2_Interlaced)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
