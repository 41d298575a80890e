// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli frames: decode a movie's pictures in display order into a raw yuv420p file.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "audio/OutputFile.h"
#include "engine/MovieTimeLine.h"
#include "engine/TimeArg.h"
#include "picture/FramePool.h"
#include "platform/Files.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliFiles.h"
#include "tools/cli/CliOpen.h"
#include "tools/cli/CliOutput.h"
#include "video/VideoDecoder.h"

namespace brivane::cli {

namespace {

// A bare video elementary stream (.m1v, .m2v) is read through this small
// file-backed module record, since the input modules read program streams.
struct EsFile {
  // The FILE pointer lives in a function-local static so that the static callbacks below all share
  // one stream; they ignore their MismHandle, so only one bare stream can be open at a time.
  static FILE*& file() {
    static FILE* f = nullptr;
    return f;
  }
  // Returns what fread delivered, which falls short of count at the end of the file or on a read
  // error; the two cases are not told apart.
  static uint32_t read(MismHandle, void* buffer, uint32_t count) {
    return static_cast<uint32_t>(std::fread(buffer, 1, count, file()));
  }
  static int32_t seek(MismHandle, uint32_t low, uint32_t high) {
    // The 64-bit offset is rebuilt from its two 32-bit halves: high 1 and low 16 give 4294967312.
    int64_t pos = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    return fseeko(file(), pos, SEEK_SET) == 0 ? MISM_DONE : MISM_FAILED;
  }
  static int32_t tell(MismHandle, uint64_t* position) {
    *position = static_cast<uint64_t>(ftello(file()));
    return MISM_DONE;
  }
  // Measures the file by seeking to its end and then back to where it stood, so a read in progress
  // continues from the same place.
  static uint64_t length(MismHandle) {
    off_t here = ftello(file());
    fseeko(file(), 0, SEEK_END);
    off_t end = ftello(file());
    fseeko(file(), here, SEEK_SET);
    return static_cast<uint64_t>(end);
  }
  static const MismRecord& record() {
    // The lambda fills the record once, on the first call; members it does not set stay zero from
    // the value-initialisation of m.
    static MismRecord r = [] {
      MismRecord m{};
      m.size = sizeof(MismRecord);
      m.read = &EsFile::read;
      m.seek = &EsFile::seek;
      m.tell = &EsFile::tell;
      m.getLength = &EsFile::length;
      return m;
    }();
    return r;
  }
};

// Detects a bare MPEG video stream by its leading sequence header start code. An unreadable file
// or one shorter than four bytes counts as not bare and is handed to the modules.
bool looksLikeVideoElementaryStream(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[4] = {};
  size_t n = std::fread(head, 1, 4, f);
  std::fclose(f);
  return n == 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xB3;
}

// Writes Y, then Cb, then Cr, cropping each plane to the display size. Chroma is half of it by
// integer division: 720x576 gives 360x288 chroma planes. A plane whose pitch equals its display
// width goes out in one write; otherwise each row is written alone, so with a pitch of 736 and a
// width of 720 the 16 padding bytes of every row are dropped. Rows past height are never written.
bool writeFrame(OutputFile& out, const FrameBuffer& frame, int width, int height) {
  PlaneDescription p = frame.planes();
  const uint8_t* planes[3] = {p.y, p.cb, p.cr};  // yuv420p order: Y, Cb, Cr
  const int pitch[3] = {p.width, p.chromaWidth, p.chromaWidth};
  for (int c = 0; c < 3; ++c) {
    int w = c ? width / 2 : width;
    int h = c ? height / 2 : height;
    if (w == pitch[c]) {
      // Whole plane in one write when no cropping is needed.
      if (!out.write(planes[c], static_cast<size_t>(w) * static_cast<size_t>(h))) return false;
      continue;
    }
    for (int y = 0; y < h; ++y)
      if (!out.write(planes[c] + static_cast<ptrdiff_t>(y) * pitch[c], static_cast<size_t>(w)))
        return false;
  }
  return true;
}

struct FramesOptions {
  CliOpenOptions open;
  std::vector<std::string> inputs;
  std::string out;
  // -1 means no limit; CLI11 accepts only non-negative values for --count, so -1 can only come
  // from this default.
  long long count = -1;
  std::string from;
  // Either "auto" or a non-negative index, as the check below allows; runFrames turns it into the
  // number it hands to the decoder.
  std::string idct = "auto";
  bool verbose = false;
  bool overwrite = false;
} g_frames;

void defineFrames(CLI::App& c) {
  // CLI11 writes into g_frames, and runFrames later reads the same object.
  FramesOptions& o = g_frames;
  c.add_option("FILE", o.inputs, "the movie, or a bare .m1v/.m2v video stream")->type_name("");
  c.add_option("--out", o.out, "raw yuv420p frames in display order (Y, Cb, Cr); - for stdout")
      ->required()
      ->option_text("OUT.yuv|-");
  onceFlag(c, "-y,--overwrite", o.overwrite,
           "replace an existing OUT.yuv (once the new one is complete)");
  c.add_option("--count", o.count, "stop after N frames")
      ->check(CLI::NonNegativeNumber)
      ->option_text("N");
  c.add_option("--from", o.from, "start at this point of the movie")->option_text("TIME");
  c.add_option("--idct", o.idct, "the iDCT function to use (auto: the fastest)")
      ->check(CLI::IsMember({"auto"}, CLI::ignore_case) | CLI::NonNegativeNumber)
      ->option_text("INDEX|auto");
  onceFlag(c, "--verbose", o.verbose,
           "print each frame's timestamp, duration and structure (stderr)");
  addOpenOptions(c, o.open);
  c.footer(kTimeHelp);
}

// The rules CLI11 cannot express. A usage error is said and gives false.
bool checkFramesLine(FramesOptions& o, const std::vector<std::string>& afterDashes,
                     std::optional<TimeArg>& from) {
  if (!takeOneMovie(o.inputs, afterDashes, "frames", "frames FILE --out OUT.yuv", o.open))
    return false;
  // The standard output is never an existing file to replace, so the flag is refused rather than
  // ignored.
  if (o.out == "-" && o.overwrite) {
    say("--overwrite does not apply to the standard output");
    return false;
  }
  std::string error;
  if (!parseTimeOption(o.from, "--from", &from, &error)) {
    say(error);
    return false;
  }
  return true;
}

// Keeps the bare stream open while the decoder reads it.
struct EsFileOpen {
  // Closes the shared bare stream and resets the pointer, so no callback can use a closed FILE.
  ~EsFileOpen() {
    if (EsFile::file()) std::fclose(EsFile::file());
    EsFile::file() = nullptr;
  }
};

// What the decoder reads: a bare video stream from its file, else the
// movie's first video stream through the modules. Says why when neither
// opens.
bool openFramesSource(const FramesOptions& o, const StoredSettings& settings, Engine& engine,
                      StreamPair& esPair, VideoDecoderParams& params) {
  params.programDir = platform::moduleDirectory();
  // The choice rests on the file's first bytes, not on its extension.
  if (!looksLikeVideoElementaryStream(o.open.path)) {
    if (!openMovieForCli(engine, o.open, settings)) return false;
    params.source = &engine.videoStream;
    params.videoStreamId = firstVideoStreamId(engine, params.videoStreamId);
    return true;
  }
  // The stream stays open after this function returns; EsFileOpen in runFrames closes it.
  EsFile::file() = std::fopen(o.open.path.c_str(), "rb");
  if (!EsFile::file()) {
    say("cannot read " + o.open.path + ": " + std::strerror(errno));
    return false;
  }
  // EsFile's callbacks ignore the handle.
  esPair.handle = 1;
  esPair.module = &EsFile::record();
  params.source = &esPair;
  // Tells placeFramesStart to measure the bare file instead of building a movie time line.
  params.elementaryStream = true;
  return true;
}

// Starts the decoding at --from on the movie's time line: its seconds are
// those of the sound's time line, as for a rip.
bool placeFramesStart(const FramesOptions& o, const TimeArg& from, Engine& engine,
                      bool elementaryStream, VideoStartParams& start) {
  MovieTimeLine timeLine;
  AudioExtractor sound;
  // A bare stream has no sound time line, so --from is resolved against its byte length alone.
  if (elementaryStream)
    timeLine.lengthBytes = static_cast<int64_t>(EsFile::length(1));
  else
    timeLine = movieTimeLine(engine, selectChosenSound(engine, sound) ? &sound : nullptr);
  ByteRange range;
  std::string why;
  // Only a start is given, so only range.fromBytes is used.
  if (!resolveRange(from, std::nullopt, std::nullopt, timeLine, &range, &why)) {
    say(o.open.path + ": " + why);
    return false;
  }
  start.rangeDecoding = 1;
  start.rangeStart = range.fromBytes;
  start.rangeEnd = 0;
  return true;
}

// Writes the decoded frames until --count, the end or a stop signal. False
// when a write failed; written counts the frames on disk.
bool writeFrames(const FramesOptions& o, CVideoDecoder& decoder, OutputFile& out, int width,
                 int height, long long& written) {
  FrameBuffer* frame = nullptr;
  // The stop signal is tested first and the count second, so --count 0 writes nothing and never
  // calls getFrame.
  while (!stopSignal() && (o.count < 0 || written < o.count) && decoder.getFrame(frame)) {
    if (o.verbose) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "frame %lld pts27MHz %" PRId64 " durationTenthMs %d structure %d", written,
                    frame->pts27MHz, frame->durationTenthMs, frame->structure);
      say(line);
    }
    const bool ok = writeFrame(out, *frame, width, height);
    // The frame goes back to the pool whether or not the write succeeded.
    frame->release();
    if (!ok) return false;
    // Counted only after all three planes were written.
    ++written;
  }
  return true;
}

int runFrames(const std::vector<std::string>& afterDashes) {
  FramesOptions& o = g_frames;
  std::optional<TimeArg> from;
  if (!checkFramesLine(o, afterDashes, from)) return kExitUsage;
  // -1 stands for "auto" and is resolved below to the decoder's current iDCT index.
  const int32_t idctIndex = o.idct == "auto" ? -1 : static_cast<int32_t>(std::stol(o.idct));
  CliSession session(true);
  Engine engine;
  VideoDecoderParams params;
  StreamPair esPair;
  // Declared before the decoder, so it is destroyed after it: the bare file outlives every read
  // the decoder makes.
  EsFileOpen esFileOpen;
  if (!openFramesSource(o, session.settings, engine, esPair, params)) return kExitFailed;
  auto decoder = std::make_unique<CVideoDecoder>();
  if (!decoder->init(params)) {
    say("no decodable video in " + o.open.path);
    return kExitFailed;
  }
  const VideoInfo& info = decoder->getInfo();
  // The pool holds three frames of the coded size, which can be larger than the display size used
  // when writing.
  FramePool pool(info.codedWidth, info.codedHeight, kFormat420, 3);
  VideoStartParams start;
  // As the open operation does with automatic selection: the benchmark's choice.
  start.idctIndex = idctIndex >= 0 ? idctIndex : decoder->idctHost().currentIndex();
  start.pool = &pool;
  // Without --from the decoder starts with no range set.
  if (from && !placeFramesStart(o, *from, engine, params.elementaryStream, start))
    return kExitFailed;
  if (!decoder->start(start)) {
    say("the decoder could not start");
    return kExitFailed;
  }
  OutputFile out;
  // The output is opened only once the decoder has started, so a movie that cannot be decoded
  // leaves no output file behind.
  if (!openCommandOutput(out, o.out, o.overwrite)) {
    decoder->stop();
    return kExitFailed;
  }
  // The display size comes from the sequence header; writeFrame crops the coded planes to it.
  const int width = decoder->sequence().horizontalSize;
  const int height = decoder->sequence().verticalSize;
  long long written = 0;
  const bool ok = writeFrames(o, *decoder, out, width, height, written);
  // The decoder is stopped and destroyed before the output is finished, and before EsFileOpen
  // closes the bare stream.
  decoder->stop();
  decoder.reset();
  // !ok reports a failed write to finishCommandOutput; any code other than kExitDone is returned
  // without the summary line.
  if (int code = finishCommandOutput(out, o.out, !ok); code != kExitDone) return code;
  say(std::to_string(written) + " frames of " + std::to_string(width) + "x" +
      std::to_string(height) + " written to " + o.out);
  return kExitDone;
}

const CommandRegistration reg{
    {"frames", "a movie's pictures in display order as raw yuv420p", &defineFrames, &runFrames}};

}  // namespace

}  // namespace brivane::cli
