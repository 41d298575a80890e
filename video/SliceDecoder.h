// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding slices: macroblock modes, motion vectors, coefficient blocks, inverse quantisation and
// reconstruction.
#pragma once

#include <array>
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
  struct Motion;
  // One motion type (frame, field, 16x8, dual prime, of a frame or a field
  // picture): how its vectors are read for direction s (0 forward, 1
  // backward), and how it predicts the macroblock at luma (x, y) from that
  // direction's reference, or asks the cache for the samples it will read.
  // predict is null for a reserved motion_type.
  struct MotionType {
    bool (SliceDecoder::*read)(BitReader& bits, int s, Motion& m);
    void (SliceDecoder::*predict)(int x, int y, int s, const Motion& m, bool average);
    void (SliceDecoder::*prefetch)(int x, int y, int s, const Motion& m, bool average);
  };
  // By motion_type code.
  static const MotionType kFrameMotionTypes[4];
  static const MotionType kFieldMotionTypes[4];

  struct Motion {
    int flags = 0;
    const MotionType* type = nullptr;  // null while the macroblock has no vector
    int mv[2][2][2] = {};              // [r][s][t]: vector r for direction s, component t
    int fieldSelect[2][2] = {};
    int dmv[2] = {};
  };

  bool readIncrement(BitReader& bits, int& increment);
  void setQuantiser(int code);
  void reconstruct(int block, int mbx, int mby, bool intra);
  bool decodeMacroblock(BitReader& bits, int address);
  bool readMacroblockType(BitReader& bits, int& flags);
  bool decodeIntraMacroblock(BitReader& bits, int mbx, int mby);
  bool decodeInterMacroblock(BitReader& bits, int mbx, int mby, Motion& m);
  // A run of skipped macroblocks.
  void skipMacroblocks(int first, int count);
  bool decodeVector(BitReader& bits, int r, int s, bool fieldInFrame, bool dualPrime, Motion& m);
  // A single vector also predicts the second vector of the next macroblock.
  void keepVectorForSecond(int s);
  bool readVectorPair(BitReader& bits, int s, Motion& m, bool fieldInFrame);
  // The vectors of each motion type; frame vectors are MPEG-1's too.
  bool readFrameVector(BitReader& bits, int s, Motion& m);
  bool readFieldVectorsOfFrame(BitReader& bits, int s, Motion& m);
  bool readDualPrimeOfFrame(BitReader& bits, int s, Motion& m);
  bool readFieldVector(BitReader& bits, int s, Motion& m);
  bool read16x8Vectors(BitReader& bits, int s, Motion& m);
  bool readDualPrimeOfField(BitReader& bits, int s, Motion& m);
  // The motion type used without a motion_type code: frame motion in frame
  // pictures, field motion in field pictures.
  const MotionType* plainMotion() const;

  void formPrediction(int mbx, int mby, const Motion& m);
  void prefetchPrediction(int mbx, int mby, const Motion& m);
  // count skipped macroblocks of a frame picture from (mbx, mby) along one row.
  void predictSkippedRun(int mbx, int mby, int count, const Motion& m);
  template <bool Prefetch>
  static void predictOrFetch(const PlaneSet& ref, const PlaneSet& dst, int x, int y, int w, int h,
                             int mvx, int mvy, bool average);
  // Vector r of direction s in half samples.
  std::array<int, 2> vectorOf(const Motion& m, int r, int s) const;
  // The predictions of each motion type.
  template <bool Prefetch>
  void predictFrame(int x, int y, int s, const Motion& m, bool average);
  template <bool Prefetch>
  void predictFieldsOfFrame(int x, int y, int s, const Motion& m, bool average);
  template <bool Prefetch>
  void predictDualPrimeOfFrame(int x, int y, int s, const Motion& m, bool average);
  template <bool Prefetch>
  void predictField(int x, int y, int s, const Motion& m, bool average);
  template <bool Prefetch>
  void predict16x8(int x, int y, int s, const Motion& m, bool average);
  template <bool Prefetch>
  void predictDualPrimeOfField(int x, int y, int s, const Motion& m, bool average);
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
  Motion m_previous;        // of the last macroblock, for skipped ones in B pictures
  const uint8_t* m_scan = nullptr;
  bool m_dctFieldType = false;
  int m_lastIndex = 0;    // scan index of the last coefficient of the block just read
  bool m_dcOnly[6] = {};  // blocks with nothing but the DC (and the mismatch bit)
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
