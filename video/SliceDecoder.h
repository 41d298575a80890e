// Decoding slices: macroblock modes, motion vectors, coefficient blocks, inverse quantisation and reconstruction.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "video/BitReader.h"
#include "video/DcBlocks.h"
#include "video/MotionCompensation.h"
#include "video/PictureHeader.h"
#include "video/SequenceHeader.h"

namespace brivane::video {


// What a slice needs to know about the picture it belongs to.
struct SliceContext {
  const SequenceHeader* seq = nullptr;
  const PictureHeader* pic = nullptr;
  PlaneSet current;       // the picture being decoded: the frame, or the field's lines
  PlaneSet currentFrame;  // the whole store the picture is decoded into
  PlaneSet forward;       // frame views of the reference stores (planes null when missing)
  PlaneSet backward;
  bool secondField = false;
  IdctFunction idct = nullptr;
  int pictureNumber = 0;  // for diagnostics
};

class SliceDecoder {
 public:
  void beginPicture(const SliceContext& ctx);
  // Decodes the slice whose start code (its last byte is sliceCode) has just
  // been read. A syntax error prints its diagnostic and abandons the rest of
  // the slice; the reader is then left anywhere before the next start code.
  void decodeSlice(BitReader& bits, int sliceCode);

  int macroblockCount() const { return m_mbCount; }
  // The highest address reached plus one: the picture is complete when it
  // equals the macroblock count.
  int nextAddress() const { return m_nextAddress; }
  // Slices abandoned because of a syntax error in this picture.
  int faults() const { return m_faults; }

 private:
  struct Motion {
    int flags = 0;
    int motionType = 0;
    int mv[2][2][2] = {};      // [r][s][t]: vector r for direction s, component t
    int fieldSelect[2][2] = {};
    int dmv[2] = {};
  };

  bool readIncrement(BitReader& bits, int& increment);
  void setQuantiser(int code);
  void reconstruct(int block, int mbx, int mby, bool intra);
  bool decodeMacroblock(BitReader& bits, int address);
  // A run of skipped macroblocks.
  void skipMacroblocks(int first, int count);
  bool decodeMotionVectors(BitReader& bits, int s, Motion& m, int count, bool fieldFormat, bool dualPrime);
  bool decodeVector(BitReader& bits, int r, int s, bool fieldInFrame, bool dualPrime, Motion& m);
  void formPrediction(int mbx, int mby, const Motion& m);
  void prefetchPrediction(int mbx, int mby, const Motion& m);
  // count skipped macroblocks of a frame picture from (mbx, mby) along one row.
  void predictSkippedRun(int mbx, int mby, int count, const Motion& m);
  template <bool Prefetch>
  void predictDirection(int mbx, int mby, int s, const Motion& m, bool average);
  PlaneSet referenceField(int s, int parity) const;
  void resetDcPredictors();
  void resetMotionPredictors();

  bool decodeIntraBlock(BitReader& bits, int component, int16_t* block);
  bool decodeNonIntraBlock(BitReader& bits, int component, int16_t* block);
  bool decodeMpeg1Intra(BitReader& bits, int component, int16_t* block, bool dcOnly);
  bool decodeMpeg1NonIntra(BitReader& bits, int component, int16_t* block);
  bool decodeDcDifferential(BitReader& bits, int component, int& dc);

  SliceContext m_ctx;
  bool m_mpeg2 = false;
  int m_mbColumns = 0;
  int m_mbRows = 0;
  int m_mbCount = 0;
  int m_nextAddress = 0;
  int m_faults = 0;
  int m_quantiserScale = 0;  // MPEG-2: the scale; MPEG-1: the code
  int m_dcPredictor[3] = {};
  int m_pmv[2][2][2] = {};  // [r][s][t]
  Motion m_previous;       // of the last macroblock, for skipped ones in B pictures
  const uint8_t* m_scan = nullptr;
  bool m_dctFieldType = false;
  int m_lastIndex = 0;     // scan index of the last coefficient of the block just read
  bool m_dcOnly[6] = {};   // blocks with nothing but the DC (and the mismatch bit)
  DcBlocks m_dcBlocks;
  // Each matrix's weights times the quantiser scale, in scan order, made
  // when a block first needs them at a new scale.
  enum { kIntraLuma, kIntraChroma, kNonIntraLuma, kNonIntraChroma };
  const uint16_t* scaledWeights(int matrix);
  int m_scaledFor[4] = {-1, -1, -1, -1};
  uint16_t m_scaled[4][64] = {};
  alignas(16) int16_t m_blocks[6][64] = {};
};

}  // namespace brivane::video
