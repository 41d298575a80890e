// SPDX-License-Identifier: GPL-2.0-or-later
// The input modules at work: the stream scan of a long DVD .vob and Video CD
// .DAT over the default search size, and reading a whole movie through a
// module handle in 64 KiB reads beside plain read() calls on the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/StringTable.h"
#include "platform/SharedLibrary.h"
#include "plugin-api/mism.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace brivane;

// bench/make-media.sh output, made once per build tree.
std::string media(const char* name) {
  // This lambda runs once per process. It makes the media with bench/make-media.sh in
  // BRIVANE_BENCH_MEDIA, or in bench-media beside binDir when that is unset or empty. It yields an
  // empty folder when the script fails.
  static const std::string dir = [] {
    const char* env = std::getenv("BRIVANE_BENCH_MEDIA");
    std::string d = env && *env ? env : test::binDir() + "/../bench-media";
    std::string cmd = "bash " + test::sourceDir() + "/bench/make-media.sh '" + d + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return d;
  }();
  // With no folder every name maps to an empty path, which each benchmark checks and skips on.
  return dir.empty() ? std::string() : dir + "/" + name;
}

// If the library or its entry point is missing, record stays zero-initialised. Its function
// pointers are then null, which scan and readModule test before use.
struct Module {
  platform::SharedLibrary library;
  MismRecord record{};
  explicit Module(const char* name) {
    if (!library.load(test::pluginDir() + "/" + name + ".mism.plugin")) return;
    auto entry = reinterpret_cast<MismEntryPoint>(library.symbol(MISM_ENTRY_NAME));
    if (!entry) return;
    entry(&record);
    // Host info is handed over only after the entry point has filled the record, because setHost
    // is one of the pointers it fills.
    MismHostInfo info{&brivane::lookupText, 5000, 0, nullptr};
    record.setHost(&info);
  }
};

void scan(benchmark::State& state, const char* module, const char* file) {
  Module m(module);
  std::string path = media(file);
  if (!m.record.getStreams || path.empty()) {
    state.SkipWithError("module or media missing");
    return;
  }
  MismStreamList list;
  for (auto _ : state) {
    // Cleared before each scan so no pass starts from the previous pass's list.
    std::memset(&list, 0, sizeof list);
    if (m.record.getStreams(&list, path.c_str()) != MISM_DONE) state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(list.count);
  }
  // Counts a fixed 5000 KiB per scan, not the file's size, so the rate is per scan of that amount.
  state.SetBytesProcessed(state.iterations() * int64_t{5000} * 1024);
}

void readModule(benchmark::State& state, const char* module, const char* file) {
  Module m(module);
  std::string path = media(file);
  if (!m.record.open || path.empty()) {
    state.SkipWithError("module or media missing");
    return;
  }
  std::vector<unsigned char> buffer(65536);
  // Accumulates across all iterations, so the reported rate rests on bytes actually returned; a
  // short file shows in the figure.
  int64_t total = 0;
  for (auto _ : state) {
    MismHandle h = m.record.open(path.c_str());
    while (uint32_t n = m.record.read(h, buffer.data(), 65536)) total += n;
    // Opening and closing inside the loop times the module's handle setup along with the reads.
    m.record.close(h);
  }
  state.SetBytesProcessed(total);
}

void readPlain(benchmark::State& state, const char* file) {
  std::string path = media(file);
  std::vector<unsigned char> buffer(65536);
  int64_t total = 0;
  for (auto _ : state) {
    // The same file in the same 64 KiB reads, with open per iteration as in readModule, gives the
    // baseline for the module's overhead.
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("media missing");
      return;
    }
    // Stops at end of file (0) or on a read error (negative).
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
  }
  state.SetBytesProcessed(total);
}

void BM_ScanDvdVob(benchmark::State& s) { scan(s, "null", "long-dvd.vob"); }
void BM_ScanVcdDat(benchmark::State& s) { scan(s, "vcd", "long-vcd.dat"); }
void BM_ReadVobThroughNull64K(benchmark::State& s) { readModule(s, "null", "long-dvd.vob"); }
void BM_ReadDatThroughVcd64K(benchmark::State& s) { readModule(s, "vcd", "long-vcd.dat"); }
void BM_ReadVobPlain64K(benchmark::State& s) { readPlain(s, "long-dvd.vob"); }

BENCHMARK(BM_ScanDvdVob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanVcdDat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadVobThroughNull64K)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDatThroughVcd64K)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadVobPlain64K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
