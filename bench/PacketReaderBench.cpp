// SPDX-License-Identifier: GPL-2.0-or-later
// Demultiplexing cost: every packet of a DVD and a Video CD program stream, read through a file
// stream pair.
#include <benchmark/benchmark.h>

#include <string>

#include "demux/PacketReader.h"
#include "tests/support/FileStream.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace brivane;

// Skips rather than fails when the fixture cannot be opened, so a tree without test media still
// runs the other benchmarks.
void readWhole(benchmark::State& state, const char* fixture) {
  const std::string path = test::fixtureDir() + fixture;
  StreamPair pair = test::openFileStream(path);
  if (!pair.handle) {
    state.SkipWithError("fixture missing");
    return;
  }
  PacketReader reader;
  reader.bind(&pair);
  const int64_t bytes = reader.length();
  for (auto _ : state) {
    // Rewinding and clearing the timeline on every pass makes each iteration demultiplex the whole
    // file from its first byte, not from wherever the previous pass stopped.
    reader.setPosition(0);
    reader.resetTimeline();
    const uint8_t* payload = nullptr;
    PacketInfo info;
    uint64_t packets = 0;
    while (reader.nextPacketContinuous(payload, info)) ++packets;
    benchmark::DoNotOptimize(packets);
  }
  // Throughput counts the file's length, read once before the loop, for each iteration.
  state.SetBytesProcessed(state.iterations() * bytes);
  test::closeFileStream(pair);
}

void BM_DemuxDvdVob(benchmark::State& s) { readWhole(s, "dvd-two-ac3.vob"); }
void BM_DemuxVcdProgramStream(benchmark::State& s) { readWhole(s, "mpeg1-vcd.mpg"); }

BENCHMARK(BM_DemuxDvdVob)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemuxVcdProgramStream)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
