// SPDX-License-Identifier: GPL-2.0-or-later
// The picture filter chain's parameters from a profile's picture settings.
#include "engine/ProfilePicture.h"

namespace brivane {

// Copies a profile's picture settings into the filter chain's parameters, along with the source's
// size and aspect. The profile's aspect field is split into a keep-aspect flag and output-aspect
// bits, and the output format is fixed. dropUnfittingCrop runs last, so it judges the crop against
// the source size set above.
PictureParameters pictureParametersOf(const Profile& profile, int32_t width, int32_t height,
                                      double sourceAspect) {
  PictureParameters p;
  p.sourceWidth = width;
  p.sourceHeight = height;
  p.sourceAspect = sourceAspect;
  p.resize = profile.resize;
  // Bit 0 of the profile's aspect alone decides keepAspect; aspectMode below keeps only the bits
  // of the two output-aspect constants.
  p.keepAspect = (profile.aspect & 1) != 0;
  p.aspectMode = static_cast<int32_t>(profile.aspect) & (kAspectOutput4x3 | kAspectOutput16x9);
  p.resizeMethod = profile.resizeMethod;
  p.targetWidth = profile.targetWidth;
  p.targetHeight = profile.targetHeight;
  p.crop = profile.crop;
  p.cropTop = profile.cropTop;
  p.cropHeight = profile.cropHeight;
  p.cropLeft = profile.cropLeft;
  p.cropWidth = profile.cropWidth;
  p.letterbox = profile.letterbox;
  p.letterboxTop = profile.letterboxTop;
  p.letterboxBottom = profile.letterboxBottom;
  p.letterboxLeft = profile.letterboxLeft;
  p.letterboxRight = profile.letterboxRight;
  p.brightness = profile.brightness;
  for (int i = 0; i < 3; ++i)
    p.brightnessLevels[i] = profile.brightnessLevels[static_cast<size_t>(i)];
  p.deinterlace = profile.deinterlace;
  p.deinterlaceThreshold = profile.deinterlaceThreshold;
  p.deinterlaceBlend = profile.deinterlaceBlend != 0;
  p.outputFormat = kFormat420;
  p.dropUnfittingCrop();
  return p;
}

}  // namespace brivane
