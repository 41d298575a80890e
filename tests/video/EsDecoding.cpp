// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers for decoding elementary streams and comparing with reference decodes.
#include "tests/video/EsDecoding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/TestPaths.h"
#include "tests/video/ReferenceIdct.h"
#include "video/VideoSyntax.h"

namespace brivane::test {

using namespace brivane::video;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Copies only w bytes of each row, dropping the pitch padding. For 352x288 that is 101376 luma
// bytes plus two 25344-byte chroma planes, 152064 in all.
YuvFrame toYuv(const PictureStore& store, int width, int height) {
  YuvFrame f;
  f.width = width;
  f.height = height;
  f.data.reserve(static_cast<size_t>(width) * height * 3 / 2);
  PlaneSet p = store.planes();
  for (int c = 0; c < 3; ++c) {
    int w = c ? width / 2 : width;
    int h = c ? height / 2 : height;
    for (int y = 0; y < h; ++y)
      f.data.insert(f.data.end(), p.plane[c] + y * p.pitch[c], p.plane[c] + y * p.pitch[c] + w);
  }
  return f;
}

}  // namespace

// Puts frames in display order. A B picture is output as soon as it is decoded. Any other picture
// first outputs the reference that was forward before it, if valid.
std::vector<YuvFrame> decodeElementaryStream(const std::vector<uint8_t>& es) {
  VideoSyntax syntax;
  MemoryByteSource source(es.data(), es.size());
  syntax.bits().setSource(&source);
  syntax.bits().reset();
  syntax.setIdct(&referenceIdct);
  std::vector<YuvFrame> frames;
  const auto& seq = syntax.sequence();
  while (syntax.nextPictureHeader() == VideoSyntax::Header::Picture) {
    int type = syntax.picture().codingType;
    // A picture that fails to decode adds no frame.
    if (!syntax.decodePicture()) continue;
    if (type == kPictureB) {
      frames.push_back(
          toYuv(syntax.store(VideoSyntax::kAuxiliary), seq.horizontalSize, seq.verticalSize));
    } else if (syntax.valid(VideoSyntax::kForward)) {
      frames.push_back(
          toYuv(syntax.store(VideoSyntax::kForward), seq.horizontalSize, seq.verticalSize));
    }
  }
  // The newest reference is still held after the loop, so it is flushed as the last frame.
  if (syntax.valid(VideoSyntax::kBackward))
    frames.push_back(
        toYuv(syntax.store(VideoSyntax::kBackward), seq.horizontalSize, seq.verticalSize));
  return frames;
}

// A committed reference wins. Only when it is missing or empty is ffmpeg run, with passthrough so
// frames are neither dropped nor duplicated.
std::vector<uint8_t> referenceDecode(const std::string& fixturePath, const std::string& name) {
  std::string committed = fixtureDir() + "ref/" + name + ".yuv";
  auto data = readFile(committed);
  if (!data.empty()) return data;
  std::string out = freshTempDir("ref") + "/" + name + ".yuv";
  std::string cmd = "ffmpeg -v error -y -i '" + fixturePath +
                    "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + out + "'";
  // A failing command gives an empty result rather than a partial file.
  if (std::system(cmd.c_str()) != 0) return {};
  return readFile(out);
}

double lumaPsnr(const YuvFrame& frame, const uint8_t* ref) {
  double se = 0;
  size_t n = static_cast<size_t>(frame.width) * frame.height;
  for (size_t i = 0; i < n; ++i) {
    double d = static_cast<double>(frame.data[i]) - ref[i];
    se += d * d;
  }
  // Identical luma would divide by zero below, so 99 dB stands in.
  if (se == 0) return 99.0;
  // With a mean square error of 1, this gives 10 log10(65025), about 48.13 dB.
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

}  // namespace brivane::test
