// SPDX-License-Identifier: GPL-2.0-or-later
// The DVD module at work on a five-minute DVD folder: opening it as the host
// does (name check, IFO files, stream scan, one handle), and reading its title
// in 64 KiB reads beside plain read() calls on its VOB file.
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

// bench/make-dvd.sh output: the folder's VIDEO_TS.IFO, made once per build tree.
std::string discIfo() {
  // The static lambda runs the script once, on the first call; later calls return the cached path,
  // which is empty if the build failed.
  static const std::string ifo = [] {
    const char* env = std::getenv("BRIVANE_BENCH_MEDIA");
    // A set, non-empty BRIVANE_BENCH_MEDIA wins; otherwise the media goes into bench-media beside
    // the binary directory.
    std::string d = env && *env ? env : test::binDir() + "/../bench-media";
    std::string cmd = "bash " + test::sourceDir() + "/bench/make-dvd.sh '" + d + "' >/dev/null";
    // A failing script leaves the path empty, which makes both module benchmarks skip.
    if (std::system(cmd.c_str()) != 0) return std::string();
    return d + "/dvd/VIDEO_TS/VIDEO_TS.IFO";
  }();
  return ifo;
}

// If loading fails, the record stays zeroed; the benchmarks take a null record.open to mean the
// module is missing.
struct Module {
  platform::SharedLibrary library;
  MismRecord record{};
  Module() {
    if (!library.load(test::pluginDir() + "/dvd.mism.plugin")) return;
    auto entry = reinterpret_cast<MismEntryPoint>(library.symbol(MISM_ENTRY_NAME));
    if (!entry) return;
    entry(&record);
    // The module gets lookupText, so any text it asks for by id comes from the program's table.
    MismHostInfo info{&brivane::lookupText, 5000, 0, nullptr};
    record.setHost(&info);
  }
};

void BM_OpenDvdFolder(benchmark::State& state) {
  Module m;
  const std::string path = discIfo();
  if (!m.record.open || path.empty()) {
    state.SkipWithError("module or media missing");
    return;
  }
  MismStreamList list;
  for (auto _ : state) {
    uint32_t priority = 0;
    // The list is cleared each round, so no result from an earlier scan carries over.
    std::memset(&list, 0, sizeof list);
    // The name check and the stream scan are timed together with open, as the host does them.
    if (!m.record.canOpen(path.c_str(), &priority) ||
        m.record.getStreams(&list, path.c_str()) != MISM_DONE)
      state.SkipWithError("open failed");
    MismHandle h = m.record.open(path.c_str());
    // DoNotOptimize keeps the getLength call from being removed.
    benchmark::DoNotOptimize(m.record.getLength(h));
    m.record.close(h);
  }
}

void BM_ReadDvdTitle64K(benchmark::State& state) {
  Module m;
  const std::string path = discIfo();
  if (!m.record.open || path.empty()) {
    state.SkipWithError("module or media missing");
    return;
  }
  std::vector<unsigned char> buffer(65536);
  int64_t total = 0;
  for (auto _ : state) {
    MismHandle h = m.record.open(path.c_str());
    while (uint32_t n = m.record.read(h, buffer.data(), 65536)) total += n;
    m.record.close(h);
  }
  // total adds up bytes over every iteration, so the library reports throughput.
  state.SetBytesProcessed(total);
}

void BM_ReadDvdVobPlain64K(benchmark::State& state) {
  const std::string ifo = discIfo();
  // Cutting the 12 characters of "VIDEO_TS.IFO" leaves the folder with its slash, so
  // ".../VIDEO_TS/VIDEO_TS.IFO" becomes ".../VIDEO_TS/VTS_01_1.VOB".
  const std::string vob = ifo.substr(0, ifo.size() - 12) + "VTS_01_1.VOB";
  std::vector<unsigned char> buffer(65536);
  int64_t total = 0;
  for (auto _ : state) {
    // The file is opened anew each round, so every round reads it from the start.
    int fd = ::open(vob.c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("media missing");
      return;
    }
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
  }
  state.SetBytesProcessed(total);
}

// Real time is used because reads can wait on the disk, which CPU time would not count.
BENCHMARK(BM_OpenDvdFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDvdTitle64K)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDvdVobPlain64K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// BENCHMARK_MAIN supplies main, which runs the three registered benchmarks.
BENCHMARK_MAIN();
