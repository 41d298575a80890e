// SPDX-License-Identifier: GPL-2.0-or-later
// Building and running the picture filter chain.
#include "picture/PictureFilterChain.h"

#include "picture/ColourConvert.h"

namespace brivane {

// Both sums are formed in int64 so they cannot overflow. With a 720 x 576 target, cropLeft 16 plus
// cropWidth 720 reaches 736, and the crop is dropped.
void PictureParameters::dropUnfittingCrop() {
  const int64_t w = resize ? targetWidth : sourceWidth;
  const int64_t h = resize ? targetHeight : sourceHeight;
  if (static_cast<int64_t>(cropLeft) + cropWidth > w ||
      static_cast<int64_t>(cropTop) + cropHeight > h)
    crop = false;
}

// Frees each stage's own frame before the stages are deleted.
PictureFilterChain::~PictureFilterChain() {
  for (auto& f : m_filters) f->finish();
}

bool PictureFilterChain::build(const PictureParameters& params) {
  // Stages are collected here and swapped in only after all of them have negotiated and prepared.
  std::vector<std::unique_ptr<PictureFilter>> filters;
  if (params.deinterlace)
    filters.push_back(
        std::make_unique<DeinterlaceFilter>(params.deinterlaceThreshold, params.deinterlaceBlend));
  const bool sameSize =
      params.targetWidth == params.sourceWidth && params.targetHeight == params.sourceHeight;
  // This comes down to keepAspect, or a resize to a different size. keepAspect alone scales to the
  // source size so that borders fit; a resize to the source size without it adds no stage.
  if ((params.resize || params.keepAspect) && (params.keepAspect || !sameSize)) {
    ResizeFilter::Settings s;
    s.targetWidth = params.resize ? params.targetWidth : params.sourceWidth;
    s.targetHeight = params.resize ? params.targetHeight : params.sourceHeight;
    s.method = params.resizeMethod;
    s.keepAspect = params.keepAspect;
    s.sourceAspect = params.sourceAspect;
    // The 4:3 bit wins when both bits are set. Without either, the target's own height / width is
    // used, which is 0.0 for a width of 0.
    if (params.aspectMode & kAspectOutput4x3)
      s.targetAspect = 0.75;
    else if (params.aspectMode & kAspectOutput16x9)
      s.targetAspect = 0.5625;
    else
      s.targetAspect =
          s.targetWidth > 0 ? static_cast<double>(s.targetHeight) / s.targetWidth : 0.0;
    filters.push_back(std::make_unique<ResizeFilter>(s));
  }
  if (params.letterbox)
    filters.push_back(std::make_unique<LetterboxFilter>(
        params.letterboxTop, params.letterboxBottom, params.letterboxLeft, params.letterboxRight));
  if (params.crop)
    filters.push_back(std::make_unique<CropFilter>(params.cropTop, params.cropLeft,
                                                   params.cropLeft + params.cropWidth,
                                                   params.cropTop + params.cropHeight));
  if (params.brightness)
    filters.push_back(std::make_unique<BrightnessFilter>(params.brightnessLevels[0]));

  if (params.sourceWidth < 1 || params.sourceHeight < 1 || filters.size() > kMaxFilters)
    return false;
  FrameDescription description{params.sourceWidth, params.sourceHeight, kFormat420, 1};
  for (auto& f : filters) {
    // Each stage negotiates from the previous stage's output, so description ends as the chain's
    // output.
    if (!f->negotiate(description)) return false;
    description = f->output();
  }
  for (auto& f : filters) {
    if (!f->prepare()) {
      // A failing prepare frees the frames already given to the new stages; the old chain stays in
      // place.
      for (auto& g : filters) g->finish();
      return false;
    }
  }

  for (auto& f : m_filters) f->finish();
  m_filters = std::move(filters);
  m_params = params;
  // With no stages, the output is the source size.
  m_outputWidth = description.width;
  m_outputHeight = description.height;
  return true;
}

bool PictureFilterChain::run(const FrameBuffer& decoded, FrameBuffer& out) {
  if (decoded.width() != m_params.sourceWidth || decoded.height() != m_params.sourceHeight ||
      decoded.format() != kFormat420 || !decoded.data())
    return false;
  const bool sizeMatches = out.width() == m_outputWidth && out.height() == m_outputHeight;
  const bool displayFormat = out.format() == kFormatRgb32 || out.format() == kFormatYuy2;
  // An out of the right size in format 8 or in a display format is kept; any other out is
  // reshaped.
  if (!sizeMatches || (out.format() != kFormat420 && !displayFormat)) {
    if (!out.setFormat(m_outputWidth, m_outputHeight, kFormat420)) return false;
  }

  bool done;
  if (m_filters.empty()) {
    // With no stages, decoded goes through convertFrame straight into out.
    done = convertFrame(out, decoded);
  } else {
    const FrameBuffer* current = &decoded;
    for (size_t i = 0; i < m_filters.size(); ++i) {
      PictureFilter& f = *m_filters[i];
      const bool last = i + 1 == m_filters.size();
      FrameBuffer* target;
      // The last stage writes straight into a format 8 out, which saves a conversion.
      if (last && out.format() == kFormat420)
        target = &out;
      else if (!f.worksInPlace())
        target = &f.ownFrame();
      else if (current != &decoded)
        target = const_cast<FrameBuffer*>(current);  // a frame of this chain
      else
        target = &m_firstCopy;
      const FrameDescription& d = f.output();
      // An in-place target gets its format from run()'s copy, or already has it.
      if (!f.worksInPlace() && !target->setFormat(d.width, d.height, d.format, d.structure))
        return false;
      if (!f.run(*current, *target)) return false;
      current = target;
    }
    // A display-format out is filled by converting the last stage's frame.
    done = current == &out || convertFrame(out, *current);
  }
  if (done) {
    // Timing is copied only when a picture was produced.
    out.pts27MHz = decoded.pts27MHz;
    out.durationTenthMs = decoded.durationTenthMs;
  }
  return done;
}

}  // namespace brivane
