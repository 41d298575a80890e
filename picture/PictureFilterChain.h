// SPDX-License-Identifier: GPL-2.0-or-later
// The picture filter chain: turns a decoded picture into the picture shown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/FrameBuffer.h"
#include "picture/PictureFilter.h"

namespace brivane {

// Aspect mode bits of PictureParameters::aspectMode.
inline constexpr int32_t kAspectOutput4x3 = 4;
inline constexpr int32_t kAspectOutput16x9 = 8;

// What the chain is built from: the profile's picture settings and the
// decoder's picture.
struct PictureParameters {
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  bool resize = false;
  bool keepAspect = false;
  int32_t aspectMode = 0;      // kAspectOutput4x3, kAspectOutput16x9 or 0
  double sourceAspect = 0.75;  // display height / display width, from the decoder
  int32_t resizeMethod = 0;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  bool crop = false;
  int32_t cropTop = 0, cropHeight = 0, cropLeft = 0, cropWidth = 0;
  bool letterbox = false;
  int32_t letterboxTop = 0, letterboxBottom = 0, letterboxLeft = 0, letterboxRight = 0;
  bool brightness = false;
  int32_t brightnessLevels[3] = {128, 128, 128};
  bool deinterlace = false;
  int32_t deinterlaceThreshold = 20;
  bool deinterlaceBlend = true;
  int32_t outputFormat = kFormat420;

  // Clears the crop flag when the crop rectangle does not fit the picture
  // (the target size when resizing, else the source size). Call after
  // filling the record.
  void dropUnfittingCrop();
};

class PictureFilterChain {
 public:
  static constexpr int kMaxFilters = 32;

  PictureFilterChain() = default;
  ~PictureFilterChain();
  PictureFilterChain(const PictureFilterChain&) = delete;
  PictureFilterChain& operator=(const PictureFilterChain&) = delete;

  // Builds the stages for params in the order deinterlace, resize, letterbox,
  // crop, brightness (each only when asked for) and negotiates them from a
  // source picture of format 8. All or nothing: when a stage refuses, the
  // chain keeps its previous stages and parameters and returns false.
  bool build(const PictureParameters& params);

  // Runs the chain on a decoded picture (format 8 of the source size) and
  // leaves the result in out. out may be a format 8 frame of the output size
  // (written directly) or a display format (1 or 4) of the output size (the
  // result is converted into it); any other out is first given format 8 and
  // the output size. The decoded frame is never changed. Copies the
  // timestamp and duration. Returns false and changes nothing when the
  // decoded frame does not have the source size.
  bool run(const FrameBuffer& decoded, FrameBuffer& out);

  int32_t outputWidth() const { return m_outputWidth; }
  int32_t outputHeight() const { return m_outputHeight; }
  const PictureParameters& parameters() const { return m_params; }
  int filterCount() const { return static_cast<int>(m_filters.size()); }
  const PictureFilter& filter(int index) const { return *m_filters.at(static_cast<size_t>(index)); }

 private:
  PictureParameters m_params;
  std::vector<std::unique_ptr<PictureFilter>> m_filters;
  int32_t m_outputWidth = 0;
  int32_t m_outputHeight = 0;
  // Where an in-place stage works when it comes first, so that the decoded
  // frame (which the decoder may still predict from) is never changed.
  FrameBuffer m_firstCopy;
};

}  // namespace brivane
