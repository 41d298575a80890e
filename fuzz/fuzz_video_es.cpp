// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: raw bytes as video, through the syntax layer, then the whole decoder and its seeks.
#include <cstddef>
#include <cstdint>

#include "fuzz/MemoryModule.h"
#include "picture/FramePool.h"
#include "video/Diagnostics.h"
#include "video/VideoDecoder.h"
#include "video/VideoSyntax.h"

namespace {

// Cheap stand-in for the iDCT: the fuzzer is after the parsing and the
// addressing, not the transform's arithmetic.
void scaleDown(int16_t* block) {
  for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(block[i] >> 3);
}

void syntaxOnly(const uint8_t* data, size_t size) {
  using namespace brivane::video;
  VideoSyntax syntax;
  MemoryByteSource source(data, size);
  syntax.bits().setSource(&source);
  syntax.bits().reset();
  syntax.setIdct(&scaleDown);
  for (int pictures = 0; pictures < 64; ++pictures) {
    if (syntax.nextPictureHeader() != VideoSyntax::Header::Picture) break;
    syntax.decodePicture();
    if (syntax.bits().exhausted()) break;
  }
}

// Takes a handful of frames and gives them back, as the player does.
void takeFrames(brivane::CVideoDecoder& decoder, int count) {
  brivane::FrameBuffer* frame = nullptr;
  for (int i = 0; i < count && decoder.getFrame(frame); ++i) frame->release();
}

// The decoder on the input as a program stream (with a subpicture stream
// routed), or as a bare video stream when it starts with a sequence header.
// The last bytes pick the film flag, a range and the positions to seek to.
void wholeDecoder(const uint8_t* data, size_t size) {
  using namespace brivane;
  StreamPair pair = fuzz::openMemoryStream(data, size);
  static const uint8_t colours[64] = {};
  VideoDecoderParams params;
  params.source = &pair;
  params.subpictureStreamId = 0xBD;
  params.subpictureSubStreamId = 0x20;
  params.subpictureColours = colours;
  params.elementaryStream =
      size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xB3;
  CVideoDecoder decoder;
  decoder.setTransform(&scaleDown);
  if (!decoder.init(params)) return;
  const VideoInfo& info = decoder.getInfo();
  FramePool pool(info.codedWidth, info.codedHeight, kFormat420, 3);
  auto tail = [&](size_t back) -> uint32_t { return size > back ? data[size - 1 - back] : 0; };
  const int64_t length = static_cast<int64_t>(size);
  VideoStartParams start;
  start.pool = &pool;
  start.film = tail(0) & 1;
  if (tail(0) & 2) {
    start.rangeDecoding = 1;
    start.rangeStart = length * tail(1) / 256;
    start.rangeEnd = length * tail(2) / 256;
  }
  if (!decoder.start(start)) return;
  takeFrames(decoder, 6);
  const video::PictureStore* picture = nullptr;
  decoder.stepBack(picture);
  decoder.stepKeyForward(picture);
  decoder.stepKeyBack(picture);
  decoder.stepForward(picture);
  decoder.stop();

  // The player's seek: a new start where the reader stands.
  start.rangeDecoding = 0;
  if (!decoder.start(start)) return;
  decoder.seekPosition(length * tail(3) / 256);
  (void)decoder.tell();
  takeFrames(decoder, 4);
  using video::Search;
  decoder.findPicture(Search::AnyType | Search::Backward | Search::PairFields |
                      Search::ReadExtension);
  decoder.decodeNext(video::Step::Backward);
  takeFrames(decoder, 2);
  decoder.stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivane::video;
  static bool quiet = [] {
    setDiagnosticSink([](DiagStream, const std::string&) {});
    return true;
  }();
  (void)quiet;
  syntaxOnly(data, size);
  wholeDecoder(data, size);
  return 0;
}
