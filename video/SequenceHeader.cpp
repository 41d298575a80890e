// SPDX-License-Identifier: GPL-2.0-or-later
// Parsing the sequence header, its extensions and the quantiser matrices.
#include "video/SequenceHeader.h"

#include "video/Diagnostics.h"
#include "video/VlcTables.h"

namespace brivane::video {

// Always consumes one bit. A zero writes an error naming where, and the caller carries on
// regardless.
void markerBit(BitReader& bits, const char* where) {
  if (!bits.getBit()) diagnostic(DiagStream::Out, "ERROR: %s--marker_bit set to 0", where);
}

namespace {

// The 64 weights arrive in zigzag order, and kZigzagScan[i] gives each one's raster position. A
// coded 0 is stored as 1.
void loadMatrix(BitReader& bits, std::array<uint8_t, 64>& m) {
  for (int i = 0; i < 64; ++i) {
    uint32_t v = bits.get(8);
    // A zero weight is forbidden; 1 keeps the arithmetic meaningful.
    m[kZigzagScan[i]] = static_cast<uint8_t>(v ? v : 1);
  }
}

}  // namespace

void parseSequenceHeader(BitReader& bits, SequenceHeader& seq) {
  seq.seen = true;
  seq.horizontalSize = static_cast<int>(bits.get(12));
  seq.verticalSize = static_cast<int>(bits.get(12));
  seq.aspectRatioInformation = static_cast<int>(bits.get(4));
  seq.frameRateCode = static_cast<int>(bits.get(4));
  seq.bitRateValue = static_cast<int>(bits.get(18));
  markerBit(bits, "sequence_header()");
  seq.vbvBufferSize = static_cast<int>(bits.get(10));
  seq.constrainedParameters = bits.getBit();
  // Without a loaded intra matrix the default is used. Without a loaded non-intra matrix every
  // weight is 16.
  if (bits.getBit()) {
    loadMatrix(bits, seq.intraMatrix);
  } else {
    seq.intraMatrix = kDefaultIntraMatrix;
  }
  if (bits.getBit()) {
    loadMatrix(bits, seq.nonIntraMatrix);
  } else {
    seq.nonIntraMatrix.fill(16);
  }
  // Chroma shares the luma matrices unless a quant matrix extension loads its own.
  seq.chromaIntraMatrix = seq.intraMatrix;
  seq.chromaNonIntraMatrix = seq.nonIntraMatrix;
  // A sequence header without a following sequence_extension is MPEG-1;
  // the extension sets these again for MPEG-2.
  seq.mpeg2 = false;
  // These reset on every sequence header so that a stream without a sequence_extension decodes
  // with MPEG-1 rules. scalableMode -1 is a value parseSequenceScalableExtension never stores.
  seq.progressiveSequence = true;
  seq.chromaFormat = kChroma420;
  seq.matrixCoefficients = 5;
  seq.scalableMode = -1;
}

void parseSequenceExtension(BitReader& bits, SequenceHeader& seq) {
  seq.mpeg2 = true;
  seq.profileAndLevel = static_cast<int>(bits.get(8));
  // The escape bit with level bits 5 is the 4:2:2 profile at main level.
  if ((seq.profileAndLevel & 0x80) && (seq.profileAndLevel & 0x0F) == 5) {
    seq.profile = 133;
    seq.level = 8;
  } else {
    seq.profile = (seq.profileAndLevel >> 4) & 7;
    seq.level = seq.profileAndLevel & 15;
  }
  seq.progressiveSequence = bits.getBit();
  seq.chromaFormat = static_cast<int>(bits.get(2));
  int hExt = static_cast<int>(bits.get(2));
  int vExt = static_cast<int>(bits.get(2));
  // The 2-bit extensions become bits 12 and 13. Masking with 0xFFF first drops any earlier
  // extension bits, so a repeated extension replaces rather than accumulates. For example, 720
  // with hExt 1 becomes 4816.
  seq.horizontalSize = (seq.horizontalSize & 0xFFF) | (hExt << 12);
  seq.verticalSize = (seq.verticalSize & 0xFFF) | (vExt << 12);
  int bitRateExt = static_cast<int>(bits.get(12));
  // 18 header bits plus 12 extension bits make a 30-bit value. The VBV size below likewise becomes
  // 10 plus 8 bits.
  seq.bitRateValue = (seq.bitRateValue & 0x3FFFF) | (bitRateExt << 18);
  markerBit(bits, "sequence_extension");
  int vbvExt = static_cast<int>(bits.get(8));
  seq.vbvBufferSize = (seq.vbvBufferSize & 0x3FF) | (vbvExt << 10);
  seq.lowDelay = bits.getBit();
  seq.frameRateExtensionN = static_cast<int>(bits.get(2));
  seq.frameRateExtensionD = static_cast<int>(bits.get(5));
}

void parseSequenceDisplayExtension(BitReader& bits, SequenceHeader& seq) {
  seq.videoFormat = static_cast<int>(bits.get(3));
  // Without colour_description, matrixCoefficients keeps the 5 set by parseSequenceHeader.
  if (bits.getBit()) {
    seq.colourPrimaries = static_cast<int>(bits.get(8));
    seq.transferCharacteristics = static_cast<int>(bits.get(8));
    seq.matrixCoefficients = static_cast<int>(bits.get(8));
  }
  seq.displayHorizontalSize = static_cast<int>(bits.get(14));
  markerBit(bits, "sequence_display_extension");
  seq.displayVerticalSize = static_cast<int>(bits.get(14));
}

void parseSequenceScalableExtension(BitReader& bits, SequenceHeader& seq) {
  seq.scalableMode = static_cast<int>(bits.get(2));
  seq.layerId = static_cast<int>(bits.get(4));
  // Mode 1 skips the lower-layer size and four 5-bit fields. Mode 3 reports the diagnostic and
  // skips its fields. Other modes read nothing after layerId.
  if (seq.scalableMode == 1) {
    bits.get(14);  // lower_layer_prediction_horizontal_size
    markerBit(bits, "sequence_scalable_extension");
    bits.get(14);  // lower_layer_prediction_vertical_size
    bits.get(5);
    bits.get(5);
    bits.get(5);
    bits.get(5);
  } else if (seq.scalableMode == 3) {
    diagnostic(DiagStream::Err, "temporal scalability not implemented\n");
    // The second flag is present only when the first is set.
    if (bits.getBit()) bits.get(1);  // picture_mux_enable, mux_to_progressive_sequence
    bits.get(3);
    bits.get(3);
  }
}

void parseQuantMatrixExtension(BitReader& bits, SequenceHeader& seq) {
  // Loading a luma matrix also resets its chroma counterpart, and the chroma flags are read
  // afterwards. This order lets an explicit chroma matrix override the copy.
  if (bits.getBit()) {
    loadMatrix(bits, seq.intraMatrix);
    seq.chromaIntraMatrix = seq.intraMatrix;
  }
  if (bits.getBit()) {
    loadMatrix(bits, seq.nonIntraMatrix);
    seq.chromaNonIntraMatrix = seq.nonIntraMatrix;
  }
  if (bits.getBit()) loadMatrix(bits, seq.chromaIntraMatrix);
  if (bits.getBit()) loadMatrix(bits, seq.chromaNonIntraMatrix);
}

}  // namespace brivane::video
