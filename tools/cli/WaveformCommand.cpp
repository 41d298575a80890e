// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli waveform: the outline of a movie's sound over a range, as the
// figures the player draws (JSON) or as a picture (PNG).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/TimeSearch.h"
#include "audio/WaveformSummary.h"
#include "engine/Engine.h"
#include "engine/MovieTimeLine.h"
#include "engine/TimeArg.h"
#include "picture/PngWriter.h"
#include "rip/ExtractorRipSource.h"
#include "rip/WaveformBuilder.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliFiles.h"
#include "tools/cli/CliOpen.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

namespace {

struct WaveformOptions {
  CliOpenOptions open;
  std::vector<std::string> inputs;
  std::string from, to;
  int points = 0;
  bool json = false;
  std::string png;
  std::string size = "1200x200";
  bool overwrite = false;
  bool quiet = false;
  // Set while the line is checked.
  std::optional<TimeArg> fromTime, toTime;
  uint32_t width = 0, height = 0;
} g_waveform;

// What the outline is made of: the points and where they stand.
struct Outline {
  uint32_t rateHz = 0;
  uint64_t samplesPerPoint = 0;
  double fromSeconds = 0;
  std::vector<WavePoint> points;
};

// The movie open with its sound track selected, and the range asked for.
struct OpenSound {
  Engine engine;
  int64_t lengthBytes = 0;
  ByteRange range;
  AudioOptions audio;
};

// Opens the movie and places the range, with the rip's words for the same
// faults. False when the user has been told why not.
bool openSound(const WaveformOptions& o, const StoredSettings& stored, OpenSound& s) {
  CliOpenOptions open = o.open;
  open.path = o.inputs[0];
  open.showProgress = !o.quiet;
  if (!openMovieForCli(s.engine, open, stored)) return false;
  if (s.engine.audioStream.handle == 0) {
    say(open.path + " has no sound track to rip");
    return false;
  }
  s.engine.audioExtractor = makeOwned<AudioExtractor>();
  AudioExtractor& extractor = *s.engine.audioExtractor;
  if (!extractor.probe(&s.engine.audioStream) ||
      !extractor.selectStream(s.engine.audioStreamId, s.engine.audioSubStreamId) ||
      extractor.sourceRate() <= 0) {
    say("no sound that can be decoded was found in " + open.path);
    return false;
  }
  const MovieTimeLine timeLine = movieTimeLine(s.engine, &extractor);
  s.lengthBytes = timeLine.lengthBytes;
  std::string why;
  if (!resolveRange(o.fromTime, o.toTime, std::nullopt, timeLine, &s.range, &why)) {
    say(open.path + ": " + why);
    return false;
  }
  // The sound as a rip at the movie's own rate makes it.
  s.audio = stored.currentProfile.audio;
  s.audio.streamId = s.engine.audioStreamId;
  s.audio.subStreamId = s.engine.audioSubStreamId;
  return true;
}

// Where the range starts on the rip's time line, in seconds.
double fromSecondsOf(OpenSound& s) {
  int64_t ticks = s.range.fromTicks;
  if (ticks < 0)
    ticks = s.range.fromBytes > 0
                ? TimeSearch(*s.engine.audioExtractor, s.lengthBytes).timeAt(s.range.fromBytes)
                : 0;
  return static_cast<double>(ticks) / static_cast<double>(TimeSearch::kTicksPerSecond);
}

// Reads the range into summary, showing progress; a stop signal ends it.
// False when it did not complete; the user has been told why.
bool build(OpenSound& s, const std::shared_ptr<WaveformSummary>& summary) {
  rip::ExtractorRipSource source(*s.engine.audioExtractor, s.audio, s.lengthBytes);
  source.setRangeTimes(s.range.fromTicks, s.range.toTicks);
  WaveformBuilder builder(source);
  if (!builder.start(summary, s.range.fromBytes, s.range.toBytes)) return false;
  while (!builder.wait(100)) {
    if (stopSignal()) {
      builder.stop();
      break;
    }
    progress("reading the sound " + std::to_string(static_cast<int>(builder.progress() * 100)) +
             "%");
  }
  endProgress();
  return summary->complete();
}

// The outline of the range in at most maxPoints points. Runs of whole bins
// come from one reading; points finer than a bin take a second reading of
// the range with bins of their size.
std::optional<Outline> makeOutline(OpenSound& s, size_t maxPoints) {
  Outline outline;
  outline.rateHz = static_cast<uint32_t>(s.engine.audioExtractor->sourceRate());
  outline.fromSeconds = fromSecondsOf(s);
  auto summary = std::make_shared<WaveformSummary>(outline.rateHz);
  if (!build(s, summary)) return std::nullopt;
  const uint64_t frames = summary->framesReady();
  if (frames == 0) return outline;  // a range without sound: no points
  uint64_t perPoint = (frames + maxPoints - 1) / maxPoints;
  const uint64_t bin = summary->binFrames();
  if (perPoint >= bin) {
    perPoint = (perPoint + bin - 1) / bin * bin;
  } else {
    summary = std::make_shared<WaveformSummary>(outline.rateHz, static_cast<uint32_t>(perPoint));
    if (!build(s, summary)) return std::nullopt;
  }
  outline.samplesPerPoint = perPoint;
  outline.points = summary->points(0, perPoint, maxPoints);
  return outline;
}

int printJson(const Outline& outline) {
  nlohmann::ordered_json j;
  j["sampleRate"] = outline.rateHz;
  j["samplesPerPoint"] = outline.samplesPerPoint;
  j["fromSeconds"] = outline.fromSeconds;
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  for (const WavePoint& p : outline.points) points.push_back({p.min, p.max});
  j["points"] = std::move(points);
  std::printf("%s\n", j.dump().c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    say("the outline could not be written to the standard output");
    return kExitFailed;
  }
  return kExitDone;
}

// The outline on a light ground: each column spans the points under it, from
// the lowest sample (bottom) to the highest (top), about a middle line.
std::vector<uint8_t> drawOutline(const Outline& outline, uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgb(size_t{width} * height * 3, 0xF4);
  auto paint = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* px = &rgb[(size_t{y} * width + x) * 3];
    px[0] = r, px[1] = g, px[2] = b;
  };
  auto rowOf = [&](int v) {  // 32767 on the top row, -32768 on the bottom one
    return static_cast<uint32_t>(int64_t{32767 - v} * (height - 1) / 65535);
  };
  for (uint32_t x = 0; x < width; ++x) paint(x, rowOf(0), 0xB0, 0xB0, 0xB0);
  const size_t count = outline.points.size();
  for (uint32_t x = 0; x < width && count > 0; ++x) {
    const size_t first = size_t{x} * count / width;
    const size_t end = std::max(first + 1, size_t{x + 1} * count / width);
    WavePoint p;
    for (size_t k = first; k < end && k < count; ++k) widen(p, outline.points[k]);
    if (p.min > p.max) continue;
    for (uint32_t y = rowOf(p.max); y <= rowOf(p.min); ++y) paint(x, y, 0x1F, 0x4E, 0x8C);
  }
  return rgb;
}

int writePng(const Outline& outline, const WaveformOptions& o) {
  const std::vector<uint8_t> png =
      encodePng(o.width, o.height, drawOutline(outline, o.width, o.height).data());
  if (png.empty()) {
    say("the picture of the outline could not be made");
    return kExitFailed;
  }
  OutputFile out;
  if (!openCommandOutput(out, o.png, o.overwrite)) return kExitFailed;
  const bool ok = out.write(png.data(), png.size());
  if (int code = finishCommandOutput(out, o.png, !ok); code != kExitDone) return code;
  if (o.png != "-") tell("wrote " + o.png);
  return kExitDone;
}

void defineWaveform(CLI::App& c) {
  WaveformOptions& o = g_waveform;
  c.add_option("FILE", o.inputs, "the movie")->type_name("");
  c.add_option("--from", o.from, "start of the range (default: the start)")->option_text("TIME");
  c.add_option("--to", o.to, "end of the range (default, or past the end: the end)")
      ->option_text("TIME");
  c.add_option("--points", o.points,
               "at most N points, each the lowest and highest sample of both channels\n"
               "over a run of samples; runs of 256 samples or more are whole 256s")
      ->check(CLI::Range(1, 10000000))
      ->option_text("N");
  auto* json = onceFlag(c, "--json", o.json,
                        "print {\"sampleRate\", \"samplesPerPoint\", \"fromSeconds\", "
                        "\"points\": [[min, max], ...]}\non stdout");
  c.add_option("--png", o.png, "draw the outline into a PNG picture (- for stdout)")
      ->excludes(json)
      ->option_text("OUT.png");
  c.add_option("--size", o.size, "the picture's size in pixels (default 1200x200)")
      ->option_text("WxH");
  onceFlag(c, "-y,--overwrite", o.overwrite, "replace the picture if it exists");
  onceFlag(c, "-q,--quiet", o.quiet, "print nothing but errors");
  addOpenOptions(c, o.open);
  c.footer(std::string(kTimeHelp) +
           "\n"
           "The sound is read as a rip of the same range at the movie's own rate reads\n"
           "it, with the current profile's sound options: point k covers samples\n"
           "k * samplesPerPoint onwards of that rip's WAV file.\n"
           "Exit code 0 when done, 1 when it failed, 2 for a wrong command line,\n"
           "128 + N when stopped by signal N.");
}

// Reads "WxH"; false when it is no size a picture can have.
bool parseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  unsigned w = 0, h = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &end) != 2) return false;
  if (w < 2 || h < 2 || w > 16384 || h > 16384) return false;
  *width = w, *height = h;
  return true;
}

// The rules CLI11 cannot express. A usage error is said and gives false.
bool checkWaveformLine(WaveformOptions& o) {
  auto usage = [](const std::string& text) {
    say(text + " (try waveform --help)");
    return false;
  };
  if (o.inputs.empty()) return usage("which movie? (waveform FILE)");
  if (o.inputs.size() > 1) return usage("waveform reads one movie at a time");
  if (o.points <= 0) return usage("how many points? (--points N)");
  if (!o.json && o.png.empty()) return usage("--json or --png OUT.png?");
  if (!parseSize(o.size, &o.width, &o.height))
    return usage("--size " + o.size + " is no size WxH from 2x2 to 16384x16384");
  std::string error;
  if (!parseTimeOption(o.from, "--from", &o.fromTime, &error) ||
      !parseTimeOption(o.to, "--to", &o.toTime, &error))
    return usage(error);
  if (emptyWhateverTheMovie(o.fromTime, o.toTime))
    return usage("--from (" + o.from + ") must be before --to (" + o.to + ")");
  return true;
}

int runWaveform(const std::vector<std::string>& afterDashes) {
  WaveformOptions& o = g_waveform;
  o.inputs.insert(o.inputs.end(), afterDashes.begin(), afterDashes.end());
  if (!checkWaveformLine(o)) return kExitUsage;
  setQuiet(o.quiet);
  CliMessages messages;
  catchStopSignals();
  StoredSettings stored;
  loadCliSettings(stored);
  OpenSound sound;
  if (!openSound(o, stored, sound)) return kExitFailed;
  const std::optional<Outline> outline = makeOutline(sound, static_cast<size_t>(o.points));
  if (int signal = stopSignal()) {
    say(std::string("stopped (") + strsignal(signal) + ")");
    return exitCodeOfSignal(signal);
  }
  if (!outline) return kExitFailed;
  return o.json ? printJson(*outline) : writePng(*outline, o);
}

const CommandRegistration reg{{"waveform", "the outline of a movie's sound as figures or a picture",
                               &defineWaveform, &runWaveform}};

}  // namespace

}  // namespace brivane::cli
