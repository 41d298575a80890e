// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli rip: the sound of a movie's range to numbered WAV or MP3 files.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioExtractor.h"
#include "engine/Engine.h"
#include "engine/StoredSettings.h"
#include "platform/Files.h"
#include "platform/Shutdown.h"
#include "platform/UserMessages.h"
#include "rip/ExtractorRipSource.h"
#include "rip/ReadAheadSource.h"
#include "rip/RipJob.h"
#include "rip/RipStart.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOpen.h"

namespace brivane::cli {

namespace {

std::atomic<bool> g_interrupted{false};

void onInterrupt(int) {
  g_interrupted.store(true);
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the program at once
}

struct RipOptions {
  CliOpenOptions open;
  rip::RipKind kind = rip::RipKind::Wav;
  std::string out;
  std::string rate;  // "" keeps the configured rate
  int fromPermille = 0;
  int toPermille = 1000;
  std::string splitMb;
  int compressLevel = -1;
  int gainPercent = -1;
  int mp3Mode = -1;
  int mp3Vbr = -1;
};

bool parseInt(const std::string& text, long lo, long hi, int* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// Messages of the rip: information on stdout, warnings on stderr, questions
// answered No (the command line cannot ask).
class RipMessages : public platform::UserMessageSink {
 public:
  void information(const std::string& text) override { print(stdout, text); }
  void warning(const std::string& text) override { print(stderr, "Brivane Warning: " + text); }
  bool question(const std::string& text) override {
    print(stderr, "Brivane Question: " + text + " [No]");
    return false;
  }
  void fatal(const std::string& text) override { print(stderr, "Brivane: " + text); }

  // Ends a progress line first so a message never lands inside it.
  std::mutex lock;
  bool lineOpen = false;

 private:
  void print(FILE* to, std::string text) {
    std::lock_guard<std::mutex> g(lock);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (lineOpen) std::fputc('\n', stdout), lineOpen = false;
    std::fflush(stdout);
    std::fprintf(to, "%s\n", text.c_str());
    std::fflush(to);
  }
};

class PrintingObserver : public rip::RipObserver {
 public:
  // Called on the worker's thread: kept for the main loop to print.
  void outputChanged(const std::string& path) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_pending.push_back(path);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(m_lock);
    return std::exchange(m_pending, {});
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_pending;
};

std::string bar(double percent) {
  int filled = static_cast<int>(percent / 100.0 * 30);
  return "[" + std::string(filled, '#') + std::string(30 - filled, '-') + "]";
}

int parseArgs(const std::vector<std::string>& args, RipOptions& o) {
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "brivane-cli rip: %s\n", why.c_str());
    return 2;
  };
  for (size_t i = 0; i < args.size();) {
    std::string error;
    if (takeOpenOption(args, i, o.open, error)) {
      if (!error.empty()) return fail(error);
      continue;
    }
    const std::string& a = args[i++];
    bool hasValue = i < args.size();
    const std::string value = hasValue ? args[i] : "";
    auto needs = [&](const char* what) -> bool {
      if (!hasValue) return false;
      ++i;
      (void)what;
      return true;
    };
    if (a == "--format") {
      if (!needs("format")) return fail("--format needs wav or mp3");
      if (value == "wav")
        o.kind = rip::RipKind::Wav;
      else if (value == "mp3")
        o.kind = rip::RipKind::Mp3;
      else
        return fail("--format is wav or mp3, not '" + value + "'");
    } else if (a == "--out") {
      if (!needs("out") || value.empty()) return fail("--out needs a base path, e.g. /music/Movie");
      o.out = value;
    } else if (a == "--rate") {
      if (!needs("rate")) return fail("--rate needs 48000, 44100, 22050, 11025 or source");
      if (value != "48000" && value != "44100" && value != "22050" && value != "11025" &&
          value != "source")
        return fail("--rate is 48000, 44100, 22050, 11025 or source, not '" + value + "'");
      o.rate = value;
    } else if (a == "--from" || a == "--to") {
      int* target = a == "--from" ? &o.fromPermille : &o.toPermille;
      if (!needs("permille") || !parseInt(value, 0, 1000, target))
        return fail(a + " needs a per-mille position from 0 to 1000");
    } else if (a == "--split-mb") {
      int mb = 0;
      if (!needs("mb") || !parseInt(value, 1, 1000000, &mb))
        return fail("--split-mb needs a size in megabytes (1 or more)");
      o.splitMb = value;
    } else if (a == "--compress") {
      if (!needs("level") || !parseInt(value, 0, 49, &o.compressLevel))
        return fail("--compress needs a level from 0 to 49");
    } else if (a == "--gain") {
      if (!needs("percent") || !parseInt(value, 1, 10000, &o.gainPercent))
        return fail("--gain needs a percentage (100 leaves the sound as it is)");
    } else if (a == "--mp3-mode") {
      static const char* kModes[] = {"stereo", "jstereo", "dual", "mono"};
      if (!needs("mode")) return fail("--mp3-mode needs stereo, jstereo, dual or mono");
      for (int m = 0; m < 4; ++m)
        if (value == kModes[m]) o.mp3Mode = m;
      if (o.mp3Mode < 0)
        return fail("--mp3-mode is stereo, jstereo, dual or mono, not '" + value + "'");
    } else if (a == "--mp3-vbr") {
      if (!needs("vbr") || (value != "on" && value != "off")) return fail("--mp3-vbr is on or off");
      o.mp3Vbr = value == "on" ? 1 : 0;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return fail("unknown option '" + a + "' (try --help)");
    } else if (o.open.path.empty()) {
      o.open.path = a;
    } else {
      return fail("one movie at a time ('" + a + "' is extra)");
    }
  }
  if (o.open.path.empty()) return fail("which movie? (brivane-cli rip FILE)");
  if (o.fromPermille >= o.toPermille)
    return fail("--from (" + std::to_string(o.fromPermille) + ") must be before --to (" +
                std::to_string(o.toPermille) + ")");
  return 0;
}

int runRip(const std::vector<std::string>& args) {
  RipOptions o;
  if (int code = parseArgs(args, o)) return code;

  RipMessages messages;
  platform::setUserMessages(&messages);
  struct Restore {
    ~Restore() { platform::setUserMessages(nullptr); }
  } restore;
  // A file-size limit then fails the write (and the job reports it) instead
  // of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);

  StoredSettings stored;
  std::string error;
  if (!loadStoredSettings(platform::programDirectory(), stored, &error)) {
    std::fprintf(stderr, "brivane-cli rip: the settings cannot be loaded: %s\n", error.c_str());
    return 1;
  }
  Engine engine;
  engine.searchSizeKB = stored.config.searchSizeKB();
  o.open.showProgress = isatty(STDERR_FILENO);
  if (!openMovieForCli(engine, o.open)) return 1;
  if (engine.audioStream.handle == 0) {
    std::fprintf(stderr, "brivane-cli rip: %s has no sound track to rip\n", o.open.path.c_str());
    return 1;
  }
  engine.audioExtractor = makeOwned<AudioExtractor>();
  AudioExtractor& extractor = *engine.audioExtractor;
  if (!extractor.probe(&engine.audioStream) ||
      !extractor.selectStream(engine.audioStreamId, engine.audioSubStreamId) ||
      extractor.sourceRate() <= 0) {
    std::fprintf(stderr, "brivane-cli rip: no sound that can be decoded was found in %s\n",
                 o.open.path.c_str());
    return 1;
  }

  const int64_t length = static_cast<int64_t>(movieLength(engine));
  engine.fromBytes = static_cast<int64_t>(static_cast<double>(length) * o.fromPermille * 0.001);
  engine.toBytes = static_cast<int64_t>(static_cast<double>(length) * o.toPermille * 0.001);

  rip::RipSettings s;
  const ConfigBlock& config = stored.config;
  s.basePath = o.out.empty() ? config.audioOutputBase() : o.out;
  s.splitOn = config.splitBySize();
  s.splitText = config.splitSizeText();
  if (!o.splitMb.empty()) {
    s.splitOn = true;
    s.splitText = o.splitMb;
  }
  s.mp3 = config.mp3Settings();
  s.sampleRateIndex = s.mp3.sampleRateIndex;
  s.useSourceRate = stored.currentProfile.useSourceSampleRate;
  s.mp3RateHz = static_cast<uint32_t>(stored.currentProfile.outputSampleRate);
  s.shutdownAfter = config.shutDownAfterJob();
  if (o.rate == "source") {
    s.wavAtSourceRate = s.useSourceRate = true;
  } else if (!o.rate.empty()) {
    uint32_t hz = static_cast<uint32_t>(std::stoul(o.rate));
    s.sampleRateIndex = hz == 48000 ? 0 : hz == 44100 ? 1 : hz == 22050 ? 2 : 3;
    s.wavAtSourceRate = false;
    s.useSourceRate = false;
    s.mp3RateHz = hz;
  }
  if (o.mp3Mode >= 0) s.mp3.mode = o.mp3Mode;
  if (o.mp3Vbr >= 0) s.mp3.variableBitRate = o.mp3Vbr;

  AudioOptions audio = stored.currentProfile.audio;
  audio.streamId = engine.audioStreamId;
  audio.subStreamId = engine.audioSubStreamId;
  if (o.compressLevel >= 0) {
    audio.compress = true;
    audio.compressionLevel = o.compressLevel;
  }
  if (o.gainPercent >= 0) {
    audio.normalise = true;
    audio.normalisePercent = o.gainPercent;
  }

  if (!rip::checkRipStart(s, o.kind)) return 1;

  rip::ExtractorRipSource extracted(extractor, audio, length);
  rip::ReadAheadSource source(extracted);
  PrintingObserver observer;
  rip::RipJob job(source, platform::systemShutdown(), &observer);
  bool started = o.kind == rip::RipKind::Mp3
                     ? job.startMp3Job(s, engine.fromBytes, engine.toBytes)
                     : job.startWavJob(s, o.kind, engine.fromBytes, engine.toBytes);
  if (!started) return 1;

  g_interrupted.store(false);
  std::signal(SIGINT, onInterrupt);
  const bool terminal = isatty(STDOUT_FILENO);
  bool cancelSent = false;
  std::string shownElapsed = job.clock().elapsedText();
  while (true) {
    if (g_interrupted.load() && !cancelSent) {
      job.cancel();  // as the Cancel button: the worker stops after its block
      cancelSent = true;
    }
    auto printOutputs = [&] {
      std::lock_guard<std::mutex> g(messages.lock);
      for (const auto& path : observer.take()) {
        if (messages.lineOpen) std::fputc('\n', stdout), messages.lineOpen = false;
        std::printf("Outputs audio to %s\n", path.c_str());
      }
    };
    printOutputs();  // files opened before the end come before its message
    bool ended = job.tick();
    printOutputs();
    if (ended) break;
    std::lock_guard<std::mutex> g(messages.lock);
    const rip::RipClock& clock = job.clock();
    if (terminal) {
      std::printf("\r%s %3d%%  elapsed %s  remaining %s ", bar(job.progress()).c_str(),
                  static_cast<int>(job.progress()), clock.elapsedText().c_str(),
                  clock.remainingText().c_str());
      messages.lineOpen = true;
    } else if (clock.elapsedText() != shownElapsed) {  // once a refresh, about every second
      shownElapsed = clock.elapsedText();
      std::printf("progress %d%% elapsed %s remaining %s\n", static_cast<int>(job.progress()),
                  clock.elapsedText().c_str(), clock.remainingText().c_str());
    }
    std::fflush(stdout);
    job.waitForWorker(100);  // the timer's period, cut short by the end
  }
  std::signal(SIGINT, SIG_DFL);
  for (const auto& f : job.filesWritten()) std::printf("wrote %s\n", f.c_str());
  std::fflush(stdout);
  switch (job.outcome()) {
    case rip::RipOutcome::Finished:
      return 0;
    case rip::RipOutcome::Cancelled:
      return 130;
    default:
      return 1;
  }
}

const std::string kHelp =
    std::string(
        "--format wav|mp3    numbered WAV files (default) or MP3 files\n"
        "--out BASE          files are BASE0.wav, BASE1.wav ... (default: the configured\n"
        "                    output base path, Outputs/AudioOut)\n"
        "--rate HZ|source    48000, 44100, 22050, 11025 or the movie's own rate\n"
        "--from PERMILLE     start of the range, 0..1000 of the movie (default 0)\n"
        "--to PERMILLE       end of the range (default 1000: the end of the sound)\n"
        "--split-mb N        start a new file once one passes N megabytes\n"
        "--compress LEVEL    dynamic range compression, level 0..49\n"
        "--gain PERCENT      fixed gain (100 leaves the sound as it is)\n"
        "--mp3-mode MODE     stereo, jstereo, dual or mono\n"
        "--mp3-vbr on|off    variable bit rate\n"
        "Ctrl-C cancels: the file being written is deleted, earlier ones stay.\n"
        "Exit code 0 only when the rip finished.\n") +
    kOpenOptionsHelp;

const CommandRegistration reg{
    {"rip", "rip FILE [--format wav|mp3] [--out BASE] [options]", kHelp.c_str(), &runRip}};

}  // namespace

}  // namespace brivane::cli
