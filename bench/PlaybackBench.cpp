// SPDX-License-Identifier: GPL-2.0-or-later
// Playing 20 s of the long DVD .vob with the null sound device and the null
// display, beside `ffmpeg -re -t 20 -i FILE -f null -` in the same run: CPU
// seconds of each and their ratio; and the time from open to first picture.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine/Player.h"
#include "playback/NullDisplay.h"
#include "tests/support/TestPaths.h"

namespace {

using brivane::Engine;
using brivane::MovieOpenOptions;
using brivane::NullDisplay;
using brivane::Player;
using Clock = std::chrono::steady_clock;

// Sets both our play time and ffmpeg's -t, so the two CPU figures cover the same stretch of the
// movie.
constexpr int kSeconds = 20;

std::string vobPath() {
  const char* media = std::getenv("BRIVANE_BENCH_MEDIA");
  // BRIVANE_BENCH_MEDIA overrides the folder. The fallback is a relative path, so it resolves
  // against the working directory.
  return std::string(media ? media : "build-bench/bench-media") + "/long-dvd.vob";
}

// Sums user and system time of all waited-for children. The total only grows, so one child's share
// is the difference of two readings taken around it.
double childCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Rig {
  // Engine is declared before Player because members are built in declaration order and the player
  // takes the engine in its constructor.
  Engine engine;
  Player player{engine};
  NullDisplay* display = nullptr;
  Rig() {
    engine.inputModules.discoverIn(brivane::test::pluginDir());
    auto d = std::make_unique<NullDisplay>();
    // Keeps a raw pointer after ownership moves to the player, so open() can read the presented
    // count.
    display = d.get();
    player.startPlayer(std::move(d));
    player.setSoundOutput(brivane::SoundOutput::Null);
  }
  // Milliseconds from the open call to the first picture handed over; -1 on failure.
  double open(const std::string& path) {
    MovieOpenOptions options;
    options.programDir = brivane::test::binDir();
    // The first picture is detected when the presented count moves off this value. The loop yields
    // rather than sleeps for a tighter reading, and gives up 10 s after the open began.
    const uint64_t before = display->presented();
    const auto start = Clock::now();
    if (!player.openMovie(path, options).ok) return -1;
    while (display->presented() == before) {
      if (Clock::now() - start > std::chrono::seconds(10)) return -1;
      std::this_thread::yield();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

void BM_OpenToFirstPicture(benchmark::State& state) {
  // One rig serves all five opens. Manual time reports only the open-to-picture latency, not the
  // rig's setup.
  Rig rig;
  double worst = 0, sum = 0;
  int n = 0;
  for (auto _ : state) {
    const double ms = rig.open(vobPath());
    if (ms < 0) {
      state.SkipWithError(("cannot open " + vobPath()).c_str());
      return;
    }
    worst = std::max(worst, ms);
    sum += ms;
    ++n;
    state.SetIterationTime(ms / 1000);
  }
  // n is at least 1 here, because a failed open returns before the counters are set.
  state.counters["mean_ms"] = sum / n;
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_OpenToFirstPicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Play20sAgainstFfmpegRealTime(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    if (rig.open(vobPath()) < 0) {
      state.SkipWithError(("cannot open " + vobPath()).c_str());
      return;
    }
    rig.player.play();
    // Plays for kSeconds of wall time. The stats are read after stop(), so they cover the whole
    // play.
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    rig.player.stop();
    const brivane::playback::PlaybackStats ours = rig.player.stats();

    const double before = childCpuSeconds();
    // -re makes ffmpeg read input at its own rate, so it also runs about 20 s; -t ends it after 20
    // s of input. The null muxer discards the output.
    const std::string command = "ffmpeg -nostdin -v error -re -t " + std::to_string(kSeconds) +
                                " -i '" + vobPath() + "' -f null - >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    const double ffmpeg = childCpuSeconds() - before;
    state.SetIterationTime(ours.wallSeconds);
    state.counters["brivane_cpu_s"] = ours.cpuSeconds;
    state.counters["ffmpeg_cpu_s"] = ffmpeg;
    // A ratio above 1 means our player used more processor time than ffmpeg. It is 0 when ffmpeg's
    // time measured nothing, to avoid dividing by zero.
    state.counters["cpu_ratio"] = ffmpeg > 0 ? ours.cpuSeconds / ffmpeg : 0;
    state.counters["shown"] = static_cast<double>(ours.shown);
    state.counters["dropped"] = static_cast<double>(ours.dropped);
    state.counters["max_offset_ms"] = ours.maxOffsetMs;
  }
}
BENCHMARK(BM_Play20sAgainstFfmpegRealTime)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
