// SPDX-License-Identifier: GPL-2.0-or-later
// The start-code search over real video bytes and over a long run without codes, beside the
// byte-at-a-time window that each reader used to carry.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demux/StartCode.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace brivane;

std::vector<uint8_t> load(const std::string& path) {
  std::vector<uint8_t> data;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
      data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
  }
  return data;
}

// A video elementary stream: codes every few hundred bytes (slices).
const std::vector<uint8_t>& videoBytes() {
  static const std::vector<uint8_t> data = load(test::fixtureDir() + "mpeg2-progressive.m2v");
  return data;
}

// A long stretch of coded data without any code, as a resynchronisation or a
// search for the next picture crosses: pseudo-random bytes.
const std::vector<uint8_t>& noiseBytes() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(1 << 20);
    uint32_t x = 12345;
    for (uint8_t& b : d) {
      x = x * 1103515245u + 12345u;
      b = static_cast<uint8_t>((x >> 16) | 0x02);  // never 00 or 01
    }
    return d;
  }();
  return data;
}

// The window loop the readers had: shift in a byte, compare the last three.
size_t windowSearch(const uint8_t* data, size_t size) {
  uint32_t window = 0xFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    window = (window << 8) | data[i];
    if ((window & 0xFFFFFF) == 0x000001) return i - 2;
  }
  return size;
}

template <size_t (*Search)(const uint8_t*, size_t)>
void countCodes(benchmark::State& state, const std::vector<uint8_t>& data) {
  if (data.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) {
    size_t codes = 0;
    for (size_t at = 0; at < data.size();) {
      const size_t found = at + Search(data.data() + at, data.size() - at);
      if (found >= data.size()) break;
      ++codes;
      at = found + 3;
    }
    benchmark::DoNotOptimize(codes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

size_t shared(const uint8_t* data, size_t size) { return findStartCode(data, size); }

void BM_VideoCodesWindow(benchmark::State& s) { countCodes<windowSearch>(s, videoBytes()); }
void BM_VideoCodesShared(benchmark::State& s) { countCodes<shared>(s, videoBytes()); }
void BM_NoiseWindow(benchmark::State& s) { countCodes<windowSearch>(s, noiseBytes()); }
void BM_NoiseShared(benchmark::State& s) { countCodes<shared>(s, noiseBytes()); }

BENCHMARK(BM_VideoCodesWindow);
BENCHMARK(BM_VideoCodesShared);
BENCHMARK(BM_NoiseWindow);
BENCHMARK(BM_NoiseShared);

}  // namespace

BENCHMARK_MAIN();
