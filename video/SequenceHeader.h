// SPDX-License-Identifier: GPL-2.0-or-later
// Sequence-level state of an MPEG-1/2 video stream: the sequence header, its extensions and the
// quantiser matrices.
#pragma once

#include <array>
#include <cstdint>

#include "video/BitReader.h"

namespace brivane::video {

constexpr int kChroma420 = 1;
constexpr int kChroma422 = 2;
constexpr int kChroma444 = 3;

struct SequenceHeader {
  bool seen = false;   // a sequence_header has been parsed
  bool mpeg2 = false;  // a sequence_extension followed it

  int horizontalSize = 0;
  int verticalSize = 0;
  int aspectRatioInformation = 0;
  int frameRateCode = 0;
  int bitRateValue = 0;
  int vbvBufferSize = 0;
  bool constrainedParameters = false;

  // sequence_extension
  int profileAndLevel = 0;
  int profile = 0;
  int level = 0;
  bool progressiveSequence = true;
  int chromaFormat = kChroma420;
  bool lowDelay = false;
  int frameRateExtensionN = 0;
  int frameRateExtensionD = 0;

  // sequence_display_extension
  int videoFormat = 0;
  int colourPrimaries = 0;
  int transferCharacteristics = 0;
  int matrixCoefficients = 5;
  int displayHorizontalSize = 0;
  int displayVerticalSize = 0;

  // sequence_scalable_extension
  int scalableMode = -1;  // -1: none; 0 data partitioning, 1 spatial, 2 SNR, 3 temporal
  int layerId = 0;

  // Quantiser matrices in natural order (the stream sends them in zigzag order).
  std::array<uint8_t, 64> intraMatrix{};
  std::array<uint8_t, 64> nonIntraMatrix{};
  std::array<uint8_t, 64> chromaIntraMatrix{};
  std::array<uint8_t, 64> chromaNonIntraMatrix{};

  int macroblockColumns() const { return (horizontalSize + 15) / 16; }
  // Interlaced MPEG-2 sequences round to whole macroblock rows of each field.
  int macroblockRows() const {
    if (mpeg2 && !progressiveSequence) return 2 * ((verticalSize + 31) / 32);
    return (verticalSize + 15) / 16;
  }
  int codedWidth() const { return 16 * macroblockColumns(); }
  int codedHeight() const { return 16 * macroblockRows(); }
};

// Each parser reads its syntax from just after the start code (or, for the
// extensions, just after the 4-bit extension id).
void parseSequenceHeader(BitReader& bits, SequenceHeader& seq);
void parseSequenceExtension(BitReader& bits, SequenceHeader& seq);
void parseSequenceDisplayExtension(BitReader& bits, SequenceHeader& seq);
void parseSequenceScalableExtension(BitReader& bits, SequenceHeader& seq);
void parseQuantMatrixExtension(BitReader& bits, SequenceHeader& seq);

// Reads a marker bit and reports a 0 under the header's name.
void markerBit(BitReader& bits, const char* where);

}  // namespace brivane::video
