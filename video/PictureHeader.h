// SPDX-License-Identifier: GPL-2.0-or-later
// Picture-level state: the group of pictures header, the picture header and the picture extensions.
#pragma once

#include <cstdint>

#include "video/BitReader.h"

namespace brivane::video {

constexpr int kPictureI = 1;
constexpr int kPictureP = 2;
constexpr int kPictureB = 3;
constexpr int kPictureD = 4;

constexpr int kTopField = 1;
constexpr int kBottomField = 2;
constexpr int kFramePicture = 3;

struct GroupOfPictures {
  bool dropFrame = false;
  int hours = 0, minutes = 0, seconds = 0, pictures = 0;
  bool closedGop = false;
  bool brokenLink = false;
};

struct PictureHeader {
  int temporalReference = 0;
  int codingType = 0;
  int vbvDelay = 0;
  bool fullPelForward = false;
  bool fullPelBackward = false;
  int forwardFCode = 1;   // MPEG-1
  int backwardFCode = 1;  // MPEG-1

  // picture_coding_extension (MPEG-1 gets the values that mean "progressive frame").
  int fCode[2][2] = {{15, 15}, {15, 15}};
  int intraDcPrecision = 0;
  int structure = kFramePicture;
  bool topFieldFirst = false;
  bool framePredFrameDct = true;
  bool concealmentMotionVectors = false;
  bool qScaleType = false;
  bool intraVlcFormat = false;
  bool alternateScan = false;
  bool repeatFirstField = false;
  bool chroma420Type = false;
  bool progressiveFrame = true;

  bool hasCodingExtension = false;
};

// From just after the start code.
void parseGroupOfPictures(BitReader& bits, GroupOfPictures& gop);
// Resets the extension fields to their MPEG-1 meaning; the coding extension sets them again.
void parsePictureHeader(BitReader& bits, PictureHeader& pic);
// From just after the 4-bit extension id.
void parsePictureCodingExtension(BitReader& bits, PictureHeader& pic);
void parsePictureDisplayExtension(BitReader& bits, const PictureHeader& pic,
                                  bool progressiveSequence);
void parseCopyrightExtension(BitReader& bits);
void parsePictureSpatialScalableExtension(BitReader& bits);

}  // namespace brivane::video
