// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: video fixtures and decoders opened on them.
#include "tests/video/VideoFixtures.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "tests/support/FileStream.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {

namespace {

// How each fixture is made when tests/fixtures does not hold it yet.
const std::map<std::string, std::string>& recipes() {
  // ffmpeg arguments for each fixture that can be made when it is missing. Only these five names
  // have a recipe, so any other fixture must be committed or videoFixture gives an empty path.
  static const std::map<std::string, std::string> r = {
      {"mpeg1.m1v",
       "-f lavfi -i testsrc2=size=352x288:rate=25 -t 1 -c:v mpeg1video -b:v 1500k -bf 2 -g 12"},
      {"mpeg2-progressive.m2v",
       "-f lavfi -i testsrc2=size=720x576:rate=25 -t 1 -c:v mpeg2video -b:v 6000k -bf 2 -g 12"},
      {"mpeg2-interlaced-tff.m2v",
       "-f lavfi -i testsrc2=size=720x576:rate=50 -t 2 -vf "
       "tinterlace=interleave_top,fieldorder=tff,format=yuv420p "
       "-c:v mpeg2video -flags +ilme+ildct -alternate_scan 1 -top 1 -b:v 6000k -bf 2 -g 12"},
      {"mpeg1-vcd.mpg",
       "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
       "-t 1 "
       "-c:v mpeg1video -b:v 1150k -bf 2 -g 15 -c:a mp2 -b:a 224k -f vob"},
      {"mpeg2-ps.mpg",
       "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
       "-t 1 "
       "-c:v mpeg2video -b:v 5000k -bf 2 -g 12 -c:a mp2 -b:a 192k -f vob"},
  };
  return r;
}

}  // namespace

// A committed file always wins. Otherwise the recipe runs once per process and the path it made is
// reused. A failed ffmpeg run is not cached, so the next call tries again.
std::string videoFixture(const std::string& name) {
  std::string committed = fixtureDir() + name;
  if (std::filesystem::exists(committed)) return committed;
  auto it = recipes().find(name);
  if (it == recipes().end()) return {};
  static std::map<std::string, std::string> made;
  if (made.count(name)) return made[name];
  std::string out = freshTempDir("fixture") + "/" + name;
  // Single quotes keep the output path one word for the shell. -y lets ffmpeg overwrite a file
  // already at that path.
  std::string cmd = "ffmpeg -v error -y " + it->second + " '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  made[name] = out;
  return out;
}

// Only the extension decides, and it is compared case-sensitively. .mpg, .vob and anything else
// are read as program streams.
bool isElementaryStream(const std::string& path) {
  auto ext = std::filesystem::path(path).extension().string();
  return ext == ".m1v" || ext == ".m2v";
}

// The decoder stops and goes before the pool, because its start parameters point at the pool. The
// stream pair closes last, because the decoder reads through it.
OpenDecoder::~OpenDecoder() {
  if (decoder) decoder->stop();
  decoder.reset();
  pool.reset();
  closeFileStream(pair);
}

std::unique_ptr<OpenDecoder> openDecoder(const std::string& path, bool start, int32_t idctIndex,
                                         int32_t subpictureSubStreamId,
                                         const uint8_t* subpictureColours) {
  auto d = std::make_unique<OpenDecoder>();
  d->pair = openFileStream(path);
  // Every failure returns null. The partly built object's destructor then undoes whatever was
  // already set up.
  if (!d->pair.handle) return nullptr;
  d->decoder = std::make_unique<CVideoDecoder>();
  VideoDecoderParams p;
  p.source = &d->pair;
  p.videoStreamId = 0xE0;
  p.programDir = binDir();
  p.elementaryStream = isElementaryStream(path);
  if (subpictureSubStreamId >= 0) {
    p.subpictureStreamId = 0xBD;
    p.subpictureSubStreamId = subpictureSubStreamId;
    p.subpictureColours = subpictureColours;
  }
  // init is given the elementary flag and, only when a subpicture sub-stream was asked for,
  // private stream 1 routing with the colours.
  if (!d->decoder->init(p)) return nullptr;
  const auto& info = d->decoder->getInfo();
  // Frames are sized on the coded dimensions, with three buffers in the pool.
  d->pool = std::make_unique<FramePool>(info.codedWidth, info.codedHeight, kFormat420, 3);
  // With start false the decoder is only initialised, so a test can query idctHost before choosing
  // a transform.
  if (start) {
    VideoStartParams s;
    s.idctIndex = idctIndex;
    s.pool = d->pool.get();
    if (!d->decoder->start(s)) return nullptr;
  }
  return d;
}

// Packs the pitched planes into yuv420p, dropping each row's padding. For 96x64 that is 6144 luma
// bytes plus 2×(48×32) chroma bytes, 9216 in all.
YuvFrame toYuv(const FrameBuffer& frame, int width, int height) {
  YuvFrame f;
  f.width = width;
  f.height = height;
  PlaneDescription p = frame.planes();
  const uint8_t* planes[3] = {p.y, p.cb, p.cr};
  int pitch[3] = {p.width, p.chromaWidth, p.chromaWidth};
  for (int c = 0; c < 3; ++c) {
    int w = c ? width / 2 : width;
    int h = c ? height / 2 : height;
    for (int y = 0; y < h; ++y)
      f.data.insert(f.data.end(), planes[c] + y * pitch[c], planes[c] + y * pitch[c] + w);
  }
  return f;
}

// Same packing, but from a picture store's own per-plane pitches.
YuvFrame toYuv(const video::PictureStore& store, int width, int height) {
  YuvFrame f;
  f.width = width;
  f.height = height;
  video::PlaneSet p = store.planes();
  for (int c = 0; c < 3; ++c) {
    int w = c ? width / 2 : width;
    int h = c ? height / 2 : height;
    for (int y = 0; y < h; ++y)
      f.data.insert(f.data.end(), p.plane[c] + y * p.pitch[c], p.plane[c] + y * p.pitch[c] + w);
  }
  return f;
}

std::vector<YuvFrame> decodeAllFrames(OpenDecoder& d, std::vector<int32_t>* structures,
                                      std::vector<int64_t>* pts, size_t limit) {
  std::vector<YuvFrame> frames;
  const auto& seq = d.decoder->sequence();
  FrameBuffer* f = nullptr;
  // Each frame is released right after copying, which returns its buffer to the small pool.
  // Decoding ends at limit or when getFrame gives no more.
  while (frames.size() < limit && d.decoder->getFrame(f)) {
    frames.push_back(toYuv(*f, seq.horizontalSize, seq.verticalSize));
    if (structures) structures->push_back(f->structure);
    if (pts) pts->push_back(f->pts27MHz);
    f->release();
  }
  return frames;
}

}  // namespace brivane::test
