// brivane-cli extract: a movie's sound track as raw 16-bit stereo PCM.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/AudioExtractor.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOpen.h"

namespace brivane::cli {

namespace {

constexpr int kBlockFrames = 6144;

int fail(const char* what) {
  std::fprintf(stderr, "brivane-cli extract: %s\n", what);
  return 2;
}

int runExtract(const std::vector<std::string>& args) {
  CliOpenOptions options;
  std::string outPath;
  int rate = 0;  // 0: the source rate
  for (size_t i = 0; i < args.size();) {
    std::string error;
    if (takeOpenOption(args, i, options, error)) {
      if (!error.empty()) return fail(error.c_str());
      continue;
    }
    const std::string& a = args[i++];
    if (a == "--out" || a == "--rate") {
      if (i >= args.size()) return fail((a + " needs a value").c_str());
      const std::string& v = args[i++];
      if (a == "--out") {
        outPath = v;
      } else if (v == "source") {
        rate = 0;
      } else if (v == "48000" || v == "44100" || v == "22050" || v == "11025") {
        rate = std::stoi(v);
      } else {
        return fail("--rate takes 48000, 44100, 22050, 11025 or source");
      }
    } else if (!a.empty() && a[0] == '-') {
      return fail(("unknown option '" + a + "' (try --help)").c_str());
    } else if (options.path.empty()) {
      options.path = a;
    } else {
      return fail(("one movie at a time ('" + a + "' is extra)").c_str());
    }
  }
  if (options.path.empty()) return fail("which movie? (extract FILE --out PCMFILE)");
  if (outPath.empty()) return fail("where to? (--out PCMFILE, - for the standard output)");

  Engine engine;
  if (!openMovieForCli(engine, options)) return 1;
  if (engine.audioStream.handle == 0) {
    std::fprintf(stderr, "brivane-cli extract: %s has no audio track\n", options.path.c_str());
    return 1;
  }
  AudioExtractor extractor;
  if (!extractor.probe(&engine.audioStream)) {
    std::fprintf(stderr, "brivane-cli extract: no usable sound found in %s\n", options.path.c_str());
    return 1;
  }
  AudioOptions audio;
  audio.streamId = engine.audioStreamId;
  audio.subStreamId = engine.audioSubStreamId;
  if (!extractor.selectStream(audio.streamId, audio.subStreamId)) {
    std::fprintf(stderr, "brivane-cli extract: stream 0x%02X/0x%02X is not a sound track\n",
                 audio.streamId, audio.subStreamId);
    return 1;
  }
  const int outRate = rate ? rate : extractor.sourceRate();
  if (!extractor.reader().setPosition(0) || !extractor.preparePcm(outRate, AUDIO_DECODE, audio)) {
    std::fprintf(stderr, "brivane-cli extract: cannot read the sound of %s\n", options.path.c_str());
    return 1;
  }

  FILE* out = outPath == "-" ? stdout : std::fopen(outPath.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "brivane-cli extract: cannot write %s: %s\n", outPath.c_str(), std::strerror(errno));
    return 1;
  }
  uint64_t frames = 0;
  bool writeFailed = false;
  const uint8_t* block = nullptr;
  while (extractor.fetch(kBlockFrames, &block)) {
    const size_t bytes = static_cast<size_t>(extractor.lastBlockFrames()) * 4;
    if (std::fwrite(block, 1, bytes, out) != bytes) {
      writeFailed = true;
      break;
    }
    frames += static_cast<uint64_t>(extractor.lastBlockFrames());
  }
  const int damaged = extractor.damagedFrames();
  extractor.stop();
  if (std::fflush(out) != 0) writeFailed = true;
  if (out != stdout && std::fclose(out) != 0) writeFailed = true;
  if (writeFailed) {
    std::fprintf(stderr, "brivane-cli extract: writing %s failed: %s\n", outPath.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "brivane-cli extract: %" PRIu64 " sample frames at %d Hz (stream 0x%02X/0x%02X)", frames,
               outRate, audio.streamId, audio.subStreamId);
  if (damaged) std::fprintf(stderr, ", %d damaged frames left silent", damaged);
  std::fprintf(stderr, "\n");
  return 0;
}

std::string extractHelp() {
  return std::string(
             "Writes the sound track of FILE as raw signed 16-bit little-endian stereo\n"
             "PCM to PCMFILE (- for the standard output), laid on the movie's time line\n"
             "from its first byte: silence where no sound is, up to the last frame.\n"
             "--out PCMFILE    where to write\n"
             "--rate R         48000, 44100, 22050 or 11025 Hz, or source (the default)\n") +
         kOpenOptionsHelp;
}

const std::string kExtractHelp = extractHelp();
const CommandRegistration reg{{"extract",
                               "extract FILE --out PCMFILE [--audio-track N] [--rate R|source] [--plugins DIR]",
                               kExtractHelp.c_str(), &runExtract}};

}  // namespace

}  // namespace brivane::cli
