// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: the video fixtures (committed, or made with ffmpeg while they are missing) and a
// decoder opened on one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/StreamPair.h"
#include "picture/FramePool.h"
#include "tests/video/EsDecoding.h"
#include "video/VideoDecoder.h"

namespace brivane::test {

// Path of tests/fixtures/<name>, made with ffmpeg into a temporary directory
// when the committed one is missing; empty when neither works.
std::string videoFixture(const std::string& name);

bool isElementaryStream(const std::string& path);

// A decoder initialised on a file with the plain iDCT module, and started;
// with a subpicture sub-stream id (private stream 1), that stream is routed
// to the subpicture decoder with the given 16 colours.
struct OpenDecoder {
  StreamPair pair;
  std::unique_ptr<CVideoDecoder> decoder;
  std::unique_ptr<FramePool> pool;
  ~OpenDecoder();
};
std::unique_ptr<OpenDecoder> openDecoder(const std::string& path, bool start = true,
                                         int32_t idctIndex = 0, int32_t subpictureSubStreamId = -1,
                                         const uint8_t* subpictureColours = nullptr);

// Every frame getFrame hands out, in yuv420p order cropped to the display size.
std::vector<YuvFrame> decodeAllFrames(OpenDecoder& d, std::vector<int32_t>* structures = nullptr,
                                      std::vector<int64_t>* pts = nullptr, size_t limit = 100000);
YuvFrame toYuv(const FrameBuffer& frame, int width, int height);
YuvFrame toYuv(const video::PictureStore& store, int width, int height);

}  // namespace brivane::test
