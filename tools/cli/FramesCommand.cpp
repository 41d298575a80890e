// brivane-cli frames: decode a movie's pictures in display order into a raw yuv420p file.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/FramePool.h"
#include "platform/Files.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOpen.h"
#include "video/VideoDecoder.h"

namespace brivane::cli {

namespace {

// A bare video elementary stream (.m1v, .m2v) is read through this small
// file-backed module record, since the input modules read program streams.
struct EsFile {
  static FILE*& file() {
    static FILE* f = nullptr;
    return f;
  }
  static uint32_t read(MismHandle, void* buffer, uint32_t count) {
    return static_cast<uint32_t>(std::fread(buffer, 1, count, file()));
  }
  static int32_t seek(MismHandle, uint32_t low, uint32_t high) {
    int64_t pos = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    return fseeko(file(), pos, SEEK_SET) == 0 ? MISM_DONE : MISM_FAILED;
  }
  static int32_t tell(MismHandle, uint64_t* position) {
    *position = static_cast<uint64_t>(ftello(file()));
    return MISM_DONE;
  }
  static uint64_t length(MismHandle) {
    off_t here = ftello(file());
    fseeko(file(), 0, SEEK_END);
    off_t end = ftello(file());
    fseeko(file(), here, SEEK_SET);
    return static_cast<uint64_t>(end);
  }
  static const MismRecord& record() {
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

bool looksLikeVideoElementaryStream(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[4] = {};
  size_t n = std::fread(head, 1, 4, f);
  std::fclose(f);
  return n == 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xB3;
}

bool writeFrame(FILE* out, const FrameBuffer& frame, int width, int height) {
  PlaneDescription p = frame.planes();
  const uint8_t* planes[3] = {p.y, p.cb, p.cr};  // yuv420p order: Y, Cb, Cr
  const int pitch[3] = {p.width, p.chromaWidth, p.chromaWidth};
  for (int c = 0; c < 3; ++c) {
    int w = c ? width / 2 : width;
    int h = c ? height / 2 : height;
    if (w == pitch[c]) {
      // Whole plane in one write when no cropping is needed.
      size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
      if (std::fwrite(planes[c], 1, bytes, out) != bytes) return false;
      continue;
    }
    for (int y = 0; y < h; ++y)
      if (std::fwrite(planes[c] + static_cast<ptrdiff_t>(y) * pitch[c], 1, static_cast<size_t>(w), out) !=
          static_cast<size_t>(w))
        return false;
  }
  return true;
}

int runFrames(const std::vector<std::string>& args) {
  CliOpenOptions options;
  std::string outPath;
  long long count = -1;
  int permille = -1;
  int32_t idctIndex = -1;
  bool verbose = false;
  for (size_t i = 0; i < args.size();) {
    std::string error;
    if (takeOpenOption(args, i, options, error)) {
      if (!error.empty()) {
        std::fprintf(stderr, "brivane-cli frames: %s\n", error.c_str());
        return 2;
      }
      continue;
    }
    const std::string& a = args[i++];
    auto value = [&](const char* name) -> const std::string* {
      if (i >= args.size()) {
        std::fprintf(stderr, "brivane-cli frames: %s needs a value\n", name);
        return nullptr;
      }
      return &args[i++];
    };
    char* end = nullptr;
    if (a == "--out") {
      const std::string* v = value("--out");
      if (!v) return 2;
      outPath = *v;
    } else if (a == "--count") {
      const std::string* v = value("--count");
      if (!v) return 2;
      count = std::strtoll(v->c_str(), &end, 10);
      if (*end || count < 0) {
        std::fprintf(stderr, "brivane-cli frames: --count takes a number of frames, not '%s'\n", v->c_str());
        return 2;
      }
    } else if (a == "--from") {
      const std::string* v = value("--from");
      if (!v) return 2;
      long p = std::strtol(v->c_str(), &end, 10);
      if (*end || p < 0 || p > 1000) {
        std::fprintf(stderr, "brivane-cli frames: --from takes a per-mille position 0-1000, not '%s'\n",
                     v->c_str());
        return 2;
      }
      permille = static_cast<int>(p);
    } else if (a == "--idct") {
      const std::string* v = value("--idct");
      if (!v) return 2;
      if (*v == "auto") {
        idctIndex = -1;
      } else {
        long n = std::strtol(v->c_str(), &end, 10);
        if (*end || n < 0) {
          std::fprintf(stderr, "brivane-cli frames: --idct takes an index or 'auto', not '%s'\n", v->c_str());
          return 2;
        }
        idctIndex = static_cast<int32_t>(n);
      }
    } else if (a == "--verbose") {
      verbose = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "brivane-cli frames: unknown option '%s' (try --help)\n", a.c_str());
      return 2;
    } else if (options.path.empty()) {
      options.path = a;
    } else {
      std::fprintf(stderr, "brivane-cli frames: one movie at a time ('%s' is extra)\n", a.c_str());
      return 2;
    }
  }
  if (options.path.empty() || outPath.empty()) {
    std::fprintf(stderr, "brivane-cli frames: usage: frames FILE --out OUT.yuv\n");
    return 2;
  }

  Engine engine;
  VideoDecoderParams params;
  StreamPair esPair;
  if (looksLikeVideoElementaryStream(options.path)) {
    EsFile::file() = std::fopen(options.path.c_str(), "rb");
    if (!EsFile::file()) {
      std::fprintf(stderr, "brivane-cli frames: cannot read '%s': %s\n", options.path.c_str(), std::strerror(errno));
      return 1;
    }
    esPair.handle = 1;
    esPair.module = &EsFile::record();
    params.source = &esPair;
    params.elementaryStream = true;
  } else {
    if (!openMovieForCli(engine, options)) return 1;
    params.source = &engine.videoStream;
    for (int32_t i = 0; i < engine.streamList.count; ++i) {
      const MismStreamEntry& e = engine.streamList.entries[i];
      if (e.streamId >= 0xE0 && e.streamId <= 0xEF) {
        params.videoStreamId = e.streamId;
        break;
      }
    }
  }
  params.programDir = platform::programDirectory();

  auto decoder = std::make_unique<CVideoDecoder>();
  if (!decoder->init(params)) {
    std::fprintf(stderr, "brivane-cli frames: no decodable video in '%s'\n", options.path.c_str());
    if (EsFile::file()) std::fclose(EsFile::file());
    return 1;
  }
  const VideoInfo& info = decoder->getInfo();
  FramePool pool(info.codedWidth, info.codedHeight, kFormat420, 3);
  VideoStartParams start;
  // As the open operation does with automatic selection: the benchmark's choice.
  start.idctIndex = idctIndex >= 0 ? idctIndex : decoder->idctHost().currentIndex();
  start.pool = &pool;
  if (permille >= 0) {
    int64_t length = 0;
    if (params.elementaryStream) {
      length = static_cast<int64_t>(EsFile::length(1));
    } else {
      length = static_cast<int64_t>(movieLength(engine));
    }
    start.rangeDecoding = 1;
    start.rangeStart = static_cast<int64_t>(static_cast<double>(length) * permille * 0.001);
    start.rangeEnd = 0;
  }
  if (!decoder->start(start)) {
    std::fprintf(stderr, "brivane-cli frames: the decoder could not start\n");
    return 1;
  }

  FILE* out = std::fopen(outPath.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "brivane-cli frames: cannot write '%s': %s\n", outPath.c_str(), std::strerror(errno));
    return 1;
  }
  const int width = decoder->sequence().horizontalSize;
  const int height = decoder->sequence().verticalSize;
  long long written = 0;
  bool ok = true;
  FrameBuffer* frame = nullptr;
  while ((count < 0 || written < count) && decoder->getFrame(frame)) {
    if (verbose)
      std::printf("frame %lld pts27MHz %" PRId64 " durationTenthMs %d structure %d\n", written, frame->pts27MHz,
                  frame->durationTenthMs, frame->structure);
    ok = writeFrame(out, *frame, width, height);
    frame->release();
    if (!ok) break;
    ++written;
  }
  decoder->stop();
  decoder.reset();
  if (std::fclose(out) != 0) ok = false;
  if (EsFile::file()) std::fclose(EsFile::file());
  if (!ok) {
    std::fprintf(stderr, "brivane-cli frames: writing '%s' failed: %s\n", outPath.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "brivane-cli frames: %lld frames of %dx%d written to %s\n", written, width, height,
               outPath.c_str());
  return 0;
}

const CommandRegistration reg{{"frames", "frames FILE --out OUT.yuv [--count N] [--from PERMILLE] [--idct INDEX|auto] [--verbose]",
                               "--out OUT.yuv     raw yuv420p frames in display order (Y, Cb, Cr)\n"
                               "--count N         stop after N frames\n"
                               "--from PERMILLE   start at this position of the movie (0-1000)\n"
                               "--idct INDEX|auto the iDCT function to use (auto: the fastest)\n"
                               "--verbose         print each frame's timestamp, duration and structure",
                               &runFrames}};

}  // namespace

}  // namespace brivane::cli
