// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli extract: a movie's sound track as raw 16-bit stereo PCM.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "audio/AudioExtractor.h"
#include "audio/OutputFile.h"
#include "engine/MovieTimeLine.h"
#include "engine/TimeArg.h"
#include "rip/ExtractorRipSource.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliFiles.h"
#include "tools/cli/CliOpen.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

namespace {

// Sample frames asked of the source per block; at 4 bytes a frame (16-bit stereo), a full block is
// 24576 bytes.
constexpr int kBlockFrames = 6144;

struct ExtractOptions {
  CliOpenOptions open;
  std::vector<std::string> inputs;
  std::string out;
  std::string rate = "source";
  std::string from, to, duration;
  bool overwrite = false;
} g_extract;

// --rate accepts only the listed values, and --duration excludes --to, so CLI11 refuses giving
// both.
void defineExtract(CLI::App& c) {
  ExtractOptions& o = g_extract;
  c.add_option("FILE", o.inputs, "the movie")->type_name("");
  c.add_option("--out", o.out, "where to write (- for the standard output)")
      ->required()
      ->option_text("PCMFILE|-");
  onceFlag(c, "-y,--overwrite", o.overwrite,
           "replace an existing PCMFILE (once the new one is complete)");
  c.add_option("--rate", o.rate, "48000, 44100, 22050, 11025 or source (the default)")
      ->transform(oneOf({"48000", "44100", "22050", "11025", "source"}))
      ->option_text("HZ|source");
  c.add_option("--from", o.from, "start of the range (default: the start)")->option_text("TIME");
  auto* to = c.add_option("--to", o.to, "end of the range (default: the end)")->option_text("TIME");
  c.add_option("--duration", o.duration, "length of the range, instead of --to")
      ->excludes(to)
      ->option_text("TIME");
  addOpenOptions(c, o.open);
  c.footer(std::string("Writes the sound track of FILE as raw signed 16-bit little-endian stereo\n"
                       "PCM, laid on the movie's time line from its first byte: silence where no\n"
                       "sound is, up to the last frame.\n") +
           kTimeHelp);
}

// The parsed TIME arguments, each unset unless parseTimeOption fills it.
struct ExtractTimes {
  std::optional<TimeArg> from, to, duration;
};

// The rules CLI11 cannot express. A usage error is said and gives false.
bool checkExtractLine(ExtractOptions& o, const std::vector<std::string>& afterDashes,
                      ExtractTimes& times) {
  if (!takeOneMovie(o.inputs, afterDashes, "extract", "extract FILE --out PCMFILE", o.open))
    return false;
  // The standard output cannot be replaced, so -y together with "-" is a usage error.
  if (o.out == "-" && o.overwrite) {
    say("--overwrite does not apply to the standard output");
    return false;
  }
  // The three times are parsed in order, and the first failure stops the rest and is said.
  std::string error;
  if (!parseTimeOption(o.from, "--from", &times.from, &error) ||
      !parseTimeOption(o.to, "--to", &times.to, &error) ||
      !parseTimeOption(o.duration, "--duration", &times.duration, &error)) {
    say(error);
    return false;
  }
  return true;
}

// Opens the movie's chosen sound and places the range on its time line.
// Says why when it cannot.
bool openExtractSound(const ExtractOptions& o, const ExtractTimes& times,
                      const StoredSettings& settings, Engine& engine, AudioExtractor& extractor,
                      MovieTimeLine& timeLine, ByteRange& range) {
  // Each step has its own message: no sound stream at all, sound the extractor cannot probe, then
  // a chosen stream it cannot select.
  if (!openMovieForCli(engine, o.open, settings)) return false;
  if (engine.audioStream.handle == 0) {
    say(o.open.path + " has no audio track");
    return false;
  }
  if (!extractor.probe(&engine.audioStream)) {
    say("no usable sound found in " + o.open.path);
    return false;
  }
  if (!extractor.selectStream(engine.audioStreamId, engine.audioSubStreamId)) {
    char ids[32];
    // The ids are printed in hex, e.g. "0xBD/0x80".
    std::snprintf(ids, sizeof ids, "0x%02X/0x%02X", engine.audioStreamId, engine.audioSubStreamId);
    say(std::string("stream ") + ids + " is not a sound track");
    return false;
  }
  // The time line is built only after the stream is selected, because it is given the extractor;
  // resolveRange then places the TIMEs on it as bytes and ticks.
  timeLine = movieTimeLine(engine, &extractor);
  std::string why;
  if (!resolveRange(times.from, times.to, times.duration, timeLine, &range, &why)) {
    say(o.open.path + ": " + why);
    return false;
  }
  return true;
}

// Copies the source's sound to out until its end or a stop signal. False
// when a write failed; frames counts the sample frames written.
bool copySound(rip::ExtractorRipSource& source, OutputFile& out, uint64_t& frames) {
  const int16_t* block = nullptr;
  // The stop flag is checked before each block, so a signal ends the copy after the current block;
  // a stop still returns true, and finishCommandOutput handles it.
  while (!stopSignal()) {
    const uint32_t sound = source.fetch(kBlockFrames, &block);
    if (sound == 0) break;
    // 4 bytes per frame: a full block of 6144 frames is 24576 bytes.
    if (!out.write(block, static_cast<size_t>(sound) * 4)) return false;
    frames += sound;
  }
  return true;
}

// Uses say, so the summary appears even in quiet mode, e.g. "96000 sample frames at 48000 Hz
// (stream 0xBD/0x80)".
void sayExtracted(uint64_t frames, int rate, const AudioOptions& audio, int damaged) {
  char summary[160];
  std::snprintf(summary, sizeof summary,
                "%" PRIu64 " sample frames at %d Hz (stream 0x%02X/0x%02X)", frames, rate,
                audio.streamId, audio.subStreamId);
  std::string text = summary;
  if (damaged) text += ", " + std::to_string(damaged) + " damaged frames left silent";
  say(text);
}

int runExtract(const std::vector<std::string>& afterDashes) {
  ExtractOptions& o = g_extract;
  ExtractTimes times;
  // A wrong command line exits with 2 before anything is set up; the session then catches stop
  // signals and loads the settings.
  if (!checkExtractLine(o, afterDashes, times)) return kExitUsage;
  CliSession session(true);
  Engine engine;
  AudioExtractor extractor;
  MovieTimeLine timeLine;
  ByteRange range;
  if (!openExtractSound(o, times, session.settings, engine, extractor, timeLine, range))
    return kExitFailed;
  AudioOptions audio;
  audio.streamId = engine.audioStreamId;
  audio.subStreamId = engine.audioSubStreamId;
  // --rate was restricted to known values at parse time, so stoi gets a valid number.
  const int outRate = o.rate == "source" ? extractor.sourceRate() : std::stoi(o.rate);
  // The rip's source reads the lead-in before From and cuts the sound at the
  // times of From and To, so extract and rip give the same samples.
  rip::ExtractorRipSource source(extractor, audio, timeLine.lengthBytes);
  source.setRangeTimes(range.fromTicks, range.toTicks);
  if (!source.prepare(range.fromBytes, range.toBytes, static_cast<uint32_t>(outRate))) {
    say("cannot read the sound of " + o.open.path);
    return kExitFailed;
  }
  // The output is opened only after the sound can be read, so a movie that fails never creates or
  // truncates the file.
  OutputFile out;
  if (!openCommandOutput(out, o.out, o.overwrite)) return kExitFailed;
  uint64_t frames = 0;
  const bool written = copySound(source, out, frames);
  // The damaged count is read before the extractor is stopped.
  const int damaged = extractor.damagedFrames();
  extractor.stop();
  // The summary is said only when the whole output is on disk; any other code is returned as it
  // is.
  if (int code = finishCommandOutput(out, o.out, !written); code != kExitDone) return code;
  sayExtracted(frames, outRate, audio, damaged);
  return kExitDone;
}

const CommandRegistration reg{
    {"extract", "a movie's sound track as raw 16-bit stereo PCM", &defineExtract, &runExtract}};

}  // namespace

}  // namespace brivane::cli
