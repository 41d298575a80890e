// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli rip: the sound of a movie's range to numbered WAV or MP3 files.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/TimeSearch.h"
#include "engine/Engine.h"
#include "engine/MovieTimeLine.h"
#include "engine/RipRange.h"
#include "engine/TimeArg.h"
#include "platform/Shutdown.h"
#include "rip/ExtractorPieces.h"
#include "rip/ExtractorRipSource.h"
#include "rip/ParallelSource.h"
#include "rip/ReadAheadSource.h"
#include "rip/RipJob.h"
#include "rip/RipStart.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliDvd.h"
#include "tools/cli/CliOpen.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

namespace {

struct RipOptions {
  CliOpenOptions open;
  std::vector<std::string> inputs;
  std::string format = "wav";
  std::string out;
  bool overwrite = false;
  std::string rate = "source";
  std::string from, to, duration;
  int splitMb = 0;
  bool splitChapters = false;
  int compressLevel = -1;
  int gainPercent = -1;
  std::string mp3Mode;
  int bitrateKbps = 0;
  int vbrQuality = -1;
  bool quiet = false;
  unsigned threads = 0;  // 0: the machine's cores
  // Set while the line is checked.
  std::optional<TimeArg> fromTime, toTime, durationTime;
} g_rip;

// The command line's own MP3 defaults: joint stereo, variable bit rate at
// quality 5 with no floor, the INFO frame, and no emphasis flag (which would
// make players that honour it cut the treble of sound never emphasised).
constexpr int kDefaultVbrQuality = 5;
const std::vector<int> kBitrates = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                    96, 112, 128, 144, 160, 192, 224, 256, 320};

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
  if (filled < 0) filled = 0;
  if (filled > 30) filled = 30;
  return "[" + std::string(filled, '#') + std::string(30 - filled, '-') + "]";
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "movie" of "/discs/movie.vob".
std::string stemOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "audio" : name;
}

// Where the files of one input go: --out as the base, or a folder (several
// inputs, or a folder given) with the input's name in it, or the current
// folder.
std::string basePathFor(const std::string& input, const RipOptions& o) {
  if (o.out == "-") return "-";
  if (o.out.empty()) return stemOf(input);
  if (o.inputs.size() > 1 || o.out.back() == '/' || isDirectory(o.out)) {
    std::string folder = o.out;
    if (folder.back() != '/') folder += '/';
    return folder + stemOf(input);
  }
  return o.out;
}

struct InputResult {
  std::string input;
  rip::RipOutcome outcome = rip::RipOutcome::Failed;
  std::vector<std::string> files;
  std::string cutShort;
  std::vector<std::string> staleRemoved;
};

// The chapter starts of the DVD title being ripped as cut points: each
// chapter's first sector placed on the rip's time line, from the start of the
// range. False, with the user told, when the movie is no DVD title.
bool chapterCutsFor(Engine& engine, const CliOpenOptions& open, const AudioExtractor& extractor,
                    const MovieTimeLine& timeLine, const ByteRange& range,
                    std::vector<int64_t>* cuts) {
  const std::optional<dvd::DvdDisc> disc = openDvdDisc(engine, open);
  if (!disc || disc->chosen < 0) {
    say(open.path +
        ": --split-chapters needs a DVD title (VIDEO_TS.IFO or VTS_xx_0.IFO, "
        "or --title N with VTS_xx_1.VOB)");
    return false;
  }
  const dvd::DvdTitle& title = disc->title();
  const std::vector<int64_t> times = chapterTimes(extractor, timeLine.lengthBytes, title);
  int64_t start = range.fromTicks;
  if (start < 0)
    start = range.fromBytes > 0
                ? TimeSearch(extractor, timeLine.lengthBytes).timeAt(range.fromBytes)
                : 0;
  for (size_t k = 1; k < times.size(); ++k)
    if (times[k] > start && title.chapters[k].startBytes < range.toBytes)
      cuts->push_back(times[k] - start);
  return true;
}

// Opens the movie and its sound, and places the range on its time line.
// False, with the user told, when there is nothing to rip.
bool openForRip(Engine& engine, const CliOpenOptions& open, const RipOptions& o,
                const StoredSettings& stored, MovieTimeLine& timeLine, ByteRange& range) {
  if (!openMovieForCli(engine, open, stored)) return false;
  if (engine.audioStream.handle == 0) {
    say(open.path + " has no sound track to rip");
    return false;
  }
  engine.audioExtractor = makeOwned<AudioExtractor>();
  AudioExtractor& extractor = *engine.audioExtractor;
  if (!selectChosenSound(engine, extractor) || extractor.sourceRate() <= 0) {
    say("no sound that can be decoded was found in " + open.path);
    return false;
  }
  timeLine = movieTimeLine(engine, &extractor);
  std::string why;
  if (!resolveRange(o.fromTime, o.toTime, o.durationTime, timeLine, &range, &why)) {
    say(open.path + ": " + why);
    return false;
  }
  setRange(engine, range);
  return true;
}

// The command line's MP3 choices: its own defaults where none is given.
void setMp3Choices(rip::RipSettings& s, const RipOptions& o) {
  s.mp3 = Mp3Settings{};
  s.mp3.emphasis = 0;
  static const std::vector<std::string> kModes = {"stereo", "jstereo", "dual", "mono"};
  for (size_t m = 0; m < kModes.size(); ++m)
    if (o.mp3Mode == kModes[m]) s.mp3.mode = static_cast<int32_t>(m);
  if (o.bitrateKbps > 0) {
    s.mp3.variableBitRate = 0;
    s.mp3Rates.bitrateKbps = static_cast<uint32_t>(o.bitrateKbps);
  } else {
    s.mp3.variableBitRate = 1;
    s.mp3Rates.bitrateKbps = 0;  // no floor, no ceiling: the quality decides
    s.mp3Rates.maxBitrateKbps = 0;
    s.mp3Rates.vbrQuality =
        static_cast<uint32_t>(o.vbrQuality >= 0 ? o.vbrQuality : kDefaultVbrQuality);
  }
}

void setSampleRate(rip::RipSettings& s, const RipOptions& o) {
  if (o.rate == "source") {
    s.wavAtSourceRate = s.useSourceRate = true;
    return;
  }
  uint32_t hz = static_cast<uint32_t>(std::stoul(o.rate));
  s.sampleRateIndex = hz == 48000 ? 0 : hz == 44100 ? 1 : hz == 22050 ? 2 : 3;
  s.wavAtSourceRate = s.useSourceRate = false;
  s.mp3RateHz = hz;
  s.mp3Rates.resampleRateHz = hz;  // the MP3 file itself at the rate asked
}

rip::RipSettings ripSettingsFor(const std::string& input, const RipOptions& o,
                                std::vector<int64_t> chapterCuts) {
  rip::RipSettings s;
  s.basePath = basePathFor(input, o);
  s.existing = o.overwrite ? ExistingFile::Replace : ExistingFile::Refuse;
  s.splitOn = o.splitMb > 0;
  s.splitText = std::to_string(o.splitMb);
  s.cutTicks = std::move(chapterCuts);
  s.shutdownAfter = false;
  setMp3Choices(s, o);
  setSampleRate(s, o);
  return s;
}

// The current profile's sound options, for the open's stream, with the
// line's compression and gain.
AudioOptions ripAudioOptions(const Engine& engine, const RipOptions& o,
                             const StoredSettings& stored) {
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
  return audio;
}

// Follows a started job to its end: its progress line, the files it opens,
// and a stop signal passed on as the Cancel button.
void followRipJob(rip::RipJob& job, PrintingObserver& observer) {
  bool cancelSent = false;
  std::string shownElapsed;
  auto showProgress = [&](double percent) {
    const rip::RipClock& clock = job.clock();
    std::string line = bar(percent) + " " + std::to_string(static_cast<int>(percent)) +
                       "%  elapsed " + clock.elapsedText() + "  remaining " +
                       (percent >= 100 ? "0:00:00" : clock.remainingText());
    progress(line);
  };
  auto printOutputs = [&] {
    for (const auto& path : observer.take()) tell("Outputs audio to " + path);
  };
  while (true) {
    if (stopSignal() && !cancelSent) {
      job.cancel();  // as the Cancel button: the worker stops after its block
      cancelSent = true;
    }
    printOutputs();  // files opened before the end come before its message
    if (job.waitForWorker(0)) {
      showProgress(100.0);
      endProgress();
    }
    bool ended = job.tick();
    printOutputs();
    if (ended) break;
    // On a terminal the line is redrawn at every tick; elsewhere once a
    // refresh of the times, about every second.
    if (isatty(STDERR_FILENO) || job.clock().elapsedText() != shownElapsed) {
      shownElapsed = job.clock().elapsedText();
      showProgress(job.progress());
    }
    job.waitForWorker(100);  // the timer's period, cut short by the end
  }
  endProgress();
}

// Runs the rip of the open movie's range to its end. False when it could
// not start; the user has been told why.
bool runRipJob(Engine& engine, const rip::RipSettings& s, rip::RipKind kind,
               const AudioOptions& audio, int64_t lengthBytes, const ByteRange& range,
               unsigned threads, InputResult& result) {
  rip::ExtractorRipSource extracted(*engine.audioExtractor, audio, lengthBytes);
  extracted.setRangeTimes(range.fromTicks, range.toTicks);
  rip::ReadAheadSource readAhead(extracted);
  rip::ExtractorPieces pieces(extracted, engine.audioStream.module, engine.moviePath);
  rip::ParallelSource source(readAhead, pieces, threads);
  PrintingObserver observer;
  rip::RipJob job(source, platform::systemShutdown(), &observer);
  bool started = kind == rip::RipKind::Mp3
                     ? job.startMp3Job(s, engine.fromBytes, engine.toBytes)
                     : job.startWavJob(s, kind, engine.fromBytes, engine.toBytes);
  if (!started) return false;
  // A stop signal cancels the job at once: cancel() only sets an atomic flag.
  setStopAction([](void* j) { static_cast<rip::RipJob*>(j)->cancel(); }, &job);
  struct ClearStopAction {
    ~ClearStopAction() { setStopAction(nullptr, nullptr); }
  } clearStopAction;
  followRipJob(job, observer);
  result.outcome = job.outcome();
  result.files = job.filesWritten();
  result.cutShort = job.fileCutShort();
  result.staleRemoved = job.staleFilesRemoved();
  return true;
}

// Rips one movie. The user has been told about every failure.
InputResult ripOne(const std::string& input, const RipOptions& o, const StoredSettings& stored) {
  InputResult result;
  result.input = input;
  CliOpenOptions open = o.open;
  open.path = input;
  open.showProgress = !o.quiet;
  Engine engine;
  MovieTimeLine timeLine;
  ByteRange range;
  if (!openForRip(engine, open, o, stored, timeLine, range)) return result;
  std::vector<int64_t> chapterCuts;
  if (o.splitChapters &&
      !chapterCutsFor(engine, open, *engine.audioExtractor, timeLine, range, &chapterCuts))
    return result;
  const rip::RipKind kind = o.format == "mp3" ? rip::RipKind::Mp3 : rip::RipKind::Wav;
  rip::RipSettings s = ripSettingsFor(input, o, std::move(chapterCuts));
  const AudioOptions audio = ripAudioOptions(engine, o, stored);
  std::string existing;
  if (!rip::checkRipStart(s, kind, &existing)) {
    if (!existing.empty()) say(existing + " already exists (use --overwrite or -y to replace it)");
    return result;
  }
  runRipJob(engine, s, kind, audio, timeLine.lengthBytes, range, o.threads, result);
  return result;
}

// The movies, and the files their sound goes to.
void defineRipFiles(CLI::App& c, RipOptions& o) {
  c.add_option("FILE", o.inputs, "the movies; each is ripped in turn into files of its own")
      ->type_name("");
  c.add_option("--format", o.format, "numbered WAV files (the default) or MP3 files")
      ->transform(oneOf({"wav", "mp3"}))
      ->option_text("wav|mp3");
  c.add_option("--out", o.out,
               "files are BASE0.wav, BASE1.wav ...; a folder (always with several movies)\n"
               "holds files named after each movie; - writes one WAV stream to stdout.\n"
               "Default: the movie's name in the current folder (movie.vob: movie0.wav)")
      ->option_text("BASE|DIR|-");
  onceFlag(c, "-y,--overwrite", o.overwrite,
           "replace files of the same names; each is replaced once its new file is\n"
           "complete, and files of an earlier split beyond this rip's last are removed");
  c.add_option("--rate", o.rate,
               "48000, 44100, 22050, 11025 or source (the default: the movie's own)")
      ->transform(oneOf({"48000", "44100", "22050", "11025", "source"}))
      ->option_text("HZ|source");
}

// Which part of each movie, and where its files are cut.
void defineRipRange(CLI::App& c, RipOptions& o) {
  c.add_option("--from", o.from, "start of the range (default: the start)")->option_text("TIME");
  auto* to = c.add_option("--to", o.to, "end of the range (default, or past the end: the end)")
                 ->option_text("TIME");
  c.add_option("--duration", o.duration, "length of the range, instead of --to")
      ->excludes(to)
      ->option_text("TIME");
  c.add_option("--split-mb", o.splitMb, "start a new file once one passes N megabytes")
      ->check(CLI::Range(1, 1000000))
      ->option_text("N");
  onceFlag(c, "--split-chapters", o.splitChapters,
           "one file per chapter of a DVD title (BASE0 holds chapter 1), cut on the\n"
           "sample at each chapter's start");
}

// What is done to the sound, and how MP3 files are encoded.
void defineRipSound(CLI::App& c, RipOptions& o) {
  c.add_option("--compress", o.compressLevel, "dynamic range compression, level 0..49")
      ->check(CLI::Range(0, 49))
      ->option_text("LEVEL");
  c.add_option("--gain", o.gainPercent, "fixed gain (100 leaves the sound as it is)")
      ->check(CLI::Range(1, 10000))
      ->option_text("PERCENT");
  c.add_option("--mp3-mode", o.mp3Mode, "MP3 channel mode (default jstereo)")
      ->transform(oneOf({"stereo", "jstereo", "dual", "mono"}))
      ->option_text("stereo|jstereo|dual|mono");
  auto* bitrate = c.add_option("--bitrate", o.bitrateKbps, "MP3 at a constant bit rate, kbit/s")
                      ->check(CLI::IsMember(kBitrates))
                      ->option_text("KBPS");
  c.add_option("--vbr-quality", o.vbrQuality,
               "MP3 at a variable bit rate, 0 best .. 9 smallest (the default: 5)")
      ->check(CLI::Range(0, 9))
      ->excludes(bitrate)
      ->option_text("0..9");
  c.add_option("--threads", o.threads,
               "decode the range on N threads at once (default: one per core); the\n"
               "files are the same whatever N")
      ->check(CLI::Range(1, 256))
      ->option_text("N");
}

void defineRip(CLI::App& c) {
  RipOptions& o = g_rip;
  defineRipFiles(c, o);
  defineRipRange(c, o);
  defineRipSound(c, o);
  onceFlag(c, "-q,--quiet", o.quiet, "print nothing but errors and the final summary");
  addOpenOptions(c, o.open);
  c.footer(std::string(kTimeHelp) +
           "\n"
           "Defaults of the command line, whatever the program with windows stores:\n"
           "WAV at the movie's own rate, no split, MP3 as above. The stored search size\n"
           "and the current profile's sound options apply.\n"
           "Existing files are never replaced without --overwrite. Ctrl-C, SIGTERM and\n"
           "SIGHUP cancel: the file being written is removed (a file it would have\n"
           "replaced stays as it was), earlier ones stay.\n"
           "Exit code 0 when every rip finished, 1 when any failed, 2 for a wrong\n"
           "command line, 128 + N when stopped by signal N.");
}

// The rules CLI11 cannot express. A usage error is said and gives false.
bool checkRipLine(RipOptions& o) {
  auto usage = [](const std::string& text) {
    say(text + " (try rip --help)");
    return false;
  };
  if (o.inputs.empty()) return usage("which movie? (rip FILE...)");
  const bool mp3 = o.format == "mp3";
  if (!mp3 && !o.mp3Mode.empty()) return usage("--mp3-mode applies to --format mp3 only");
  if (!mp3 && o.bitrateKbps > 0) return usage("--bitrate applies to --format mp3 only");
  if (!mp3 && o.vbrQuality >= 0) return usage("--vbr-quality applies to --format mp3 only");
  if (o.out == "-") {
    if (o.inputs.size() > 1) return usage("--out - takes the sound of one movie");
    if (mp3) return usage("--out - writes one WAV stream; MP3 goes to files");
    if (o.splitMb > 0) return usage("--split-mb cannot split the standard output");
    if (o.splitChapters) return usage("--split-chapters cannot split the standard output");
    if (o.overwrite) return usage("--overwrite does not apply to the standard output");
  }
  if (o.inputs.size() > 1) {
    if (!o.out.empty() && !isDirectory(o.out))
      return usage("with several movies --out names a folder, and " + o.out + " is none");
    std::set<std::string> stems;
    for (const auto& in : o.inputs)
      if (!stems.insert(stemOf(in)).second)
        return usage("two movies named " + stemOf(in) + " would write the same files");
  }
  std::string error;
  if (!parseTimeOption(o.from, "--from", &o.fromTime, &error) ||
      !parseTimeOption(o.to, "--to", &o.toTime, &error) ||
      !parseTimeOption(o.duration, "--duration", &o.durationTime, &error))
    return usage(error);
  if (emptyWhateverTheMovie(o.fromTime, o.toTime))
    return usage("--from (" + o.from + ") must be before --to (" + o.to + ")");
  if (o.durationTime &&
      (o.durationTime->unit == TimeArg::Unit::Permille ? o.durationTime->permille == 0
                                                       : o.durationTime->seconds == 0))
    return usage("--duration must be more than 0");
  return true;
}

int runRip(const std::vector<std::string>& afterDashes) {
  RipOptions& o = g_rip;
  o.inputs.insert(o.inputs.end(), afterDashes.begin(), afterDashes.end());
  if (!checkRipLine(o)) return kExitUsage;
  setQuiet(o.quiet);
  CliSession session(true);
  std::vector<InputResult> results;
  for (const auto& input : o.inputs) {
    results.push_back(ripOne(input, o, session.settings));
    if (stopSignal()) break;
  }

  // The summary, also in quiet mode: what is on disk now.
  int failed = 0;
  for (const auto& r : results) {
    for (const auto& f : r.files) {
      if (f == "-")
        continue;  // a stream: nothing on disk to name
      else if (f == r.cutShort)
        say(f + " was cut short: it holds the sound up to the failure");
      else if (f != "-")
        say("wrote " + f);
    }
    for (const auto& f : r.staleRemoved) say("removed " + f + ", left over from an earlier rip");
    if (r.outcome != rip::RipOutcome::Finished && r.outcome != rip::RipOutcome::Cancelled) ++failed;
  }
  if (o.inputs.size() > 1 && failed > 0) {
    std::string names;
    for (const auto& r : results)
      if (r.outcome == rip::RipOutcome::Failed || r.outcome == rip::RipOutcome::Idle)
        names += (names.empty() ? "" : ", ") + r.input;
    say(std::to_string(failed) + " of " + std::to_string(o.inputs.size()) +
        " movies could not be ripped: " + names);
  }
  if (int signal = stopSignal()) {
    say(stoppedText(signal) + "; the file being written was not kept");
    return exitCodeOfSignal(signal);
  }
  return failed > 0 ? kExitFailed : kExitDone;
}

const CommandRegistration reg{
    {"rip", "the sound of a movie's range to numbered WAV or MP3 files", &defineRip, &runRip}};

}  // namespace

}  // namespace brivane::cli
