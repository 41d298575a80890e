// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding slices: macroblocks, motion vectors, coefficient blocks, inverse quantisation and
// reconstruction.
#include "video/SliceDecoder.h"

#include <algorithm>
#include <cstring>

#include "video/BlockAdd.h"
#include "video/Dequantise.h"
#include "video/Diagnostics.h"
#include "video/VlcTables.h"

namespace brivane::video {

namespace {

// The motion_type codes of a frame picture that name frame motion, and of
// a field picture that name field motion: the ones skipped macroblocks and
// P macroblocks without a vector use.
constexpr int kFrameMotionFrame = 2;
// Index into kFieldMotionTypes; the entry there reads one field vector with its field_select bit
// and predicts a whole 16x16 macroblock from that field.
constexpr int kFieldMotionField = 1;

}  // namespace

// By motion_type code; code 0 is reserved: its vectors are read as the
// structure's plain kind, and nothing is predicted.
const SliceDecoder::MotionType SliceDecoder::kFrameMotionTypes[4] = {
    {&SliceDecoder::readFrameVector, nullptr, nullptr},
    {&SliceDecoder::readFieldVectorsOfFrame, &SliceDecoder::predictFieldsOfFrame<false>,
     &SliceDecoder::predictFieldsOfFrame<true>},
    {&SliceDecoder::readFrameVector, &SliceDecoder::predictFrame<false>,
     &SliceDecoder::predictFrame<true>},
    {&SliceDecoder::readDualPrimeOfFrame, &SliceDecoder::predictDualPrimeOfFrame<false>,
     &SliceDecoder::predictDualPrimeOfFrame<true>},
};
// The field-picture counterpart of kFrameMotionTypes. Code 1 is one field vector, code 2 is two
// 16x8 halves and code 3 is dual prime. The reserved code 0 still consumes a field vector so the
// bit position stays right.
const SliceDecoder::MotionType SliceDecoder::kFieldMotionTypes[4] = {
    {&SliceDecoder::readFieldVector, nullptr, nullptr},
    {&SliceDecoder::readFieldVector, &SliceDecoder::predictField<false>,
     &SliceDecoder::predictField<true>},
    {&SliceDecoder::read16x8Vectors, &SliceDecoder::predict16x8<false>,
     &SliceDecoder::predict16x8<true>},
    {&SliceDecoder::readDualPrimeOfField, &SliceDecoder::predictDualPrimeOfField<false>,
     &SliceDecoder::predictDualPrimeOfField<true>},
};

// Must run before any slice of a picture. It caches the geometry and scan order and clears the
// per-picture state that decodeSlice and the block decoders read.
void SliceDecoder::beginPicture(const SliceContext& ctx) {
  m_ctx = ctx;
  m_mpeg2 = ctx.seq->mpeg2;
  m_mbColumns = ctx.seq->macroblockColumns();
  m_mbRows = ctx.seq->macroblockRows();
  // A field picture holds half the macroblock rows of the frame. For example, an interlaced
  // 720x576 MPEG-2 frame has 2*((576+31)/32) = 36 rows, so each field has 18 rows, and 45*18 = 810
  // macroblocks.
  if (ctx.pic->structure != kFramePicture) m_mbRows /= 2;
  m_mbCount = m_mbColumns * m_mbRows;
  m_nextAddress = 0;
  m_faults = 0;
  m_scan = ctx.pic->alternateScan ? kAlternateScan.data() : kZigzagScan.data();
  m_previous = Motion{};
  // Every coefficient block must start at zero: readCoefficients writes only the positions it
  // decodes, and reconstruct clears each block again after use.
  std::memset(m_blocks, 0, sizeof m_blocks);
  // m_dcBlocks is given this picture's transform. reconstruct later asks it whether a block that
  // holds only coefficients 0 and 63 can be written as one flat value.
  m_dcBlocks.learn(ctx.idct);
  // The matrices and the scan may differ from the last picture's.
  for (int& qs : m_scaledFor) qs = -1;
}

// Returns the 64 weights of one matrix kind, each multiplied by the current quantiser scale, in
// scan order. The result is cached per kind and rebuilt only when the scale differs from the one
// it was built for. For example, weight 16 at scale 8 gives 128.
const uint16_t* SliceDecoder::scaledWeights(int matrix) {
  uint16_t* out = m_scaled[matrix];
  // The -1 written by beginPicture never equals a real scale, so the first call in a picture
  // always rebuilds.
  if (m_scaledFor[matrix] != m_quantiserScale) {
    const SequenceHeader& seq = *m_ctx.seq;
    // MPEG-1 has one matrix of each kind for all components.
    const uint8_t* weights =
        matrix == kIntraLuma      ? seq.intraMatrix.data()
        : matrix == kNonIntraLuma ? seq.nonIntraMatrix.data()
        : !m_mpeg2 ? (matrix == kIntraChroma ? seq.intraMatrix.data() : seq.nonIntraMatrix.data())
        : matrix == kIntraChroma ? seq.chromaIntraMatrix.data()
                                 : seq.chromaNonIntraMatrix.data();
    // The header stores the matrices in natural order. Indexing through m_scan puts them in scan
    // order, so readCoefficients can use its scan index i directly.
    for (int i = 0; i < 64; ++i)
      out[i] = static_cast<uint16_t>(weights[m_scan[i]] * m_quantiserScale);
    m_scaledFor[matrix] = m_quantiserScale;
  }
  return out;
}

// Turns a 5-bit quantiser_scale_code into the scale used by scaledWeights. MPEG-1 uses the code
// unchanged. MPEG-2 doubles it (code 5 gives 10) or, with q_scale_type set, looks it up in the
// non-linear table.
void SliceDecoder::setQuantiser(int code) {
  if (!m_mpeg2) {
    m_quantiserScale = code;
  } else {
    m_quantiserScale = m_ctx.pic->qScaleType ? kNonLinearQuantiserScale[code] : code * 2;
  }
}

// The reset value is mid-grey at the picture's DC precision: 128 for precision 0 and 1024 for
// precision 3. decodeIntraBlock shifts it back to 1024 and subtracts 1024, which gives 0.
void SliceDecoder::resetDcPredictors() {
  int reset = 1 << (7 + m_ctx.pic->intraDcPrecision);
  m_dcPredictor[0] = m_dcPredictor[1] = m_dcPredictor[2] = reset;
}

void SliceDecoder::resetMotionPredictors() { std::memset(m_pmv, 0, sizeof m_pmv); }

// Sums a macroblock_address_increment. Each escape adds 33 and stuffing codes are skipped. For
// example, two escapes followed by the code for 5 give 71. Returns false on a code the table does
// not know; increment then holds only the part read so far.
bool SliceDecoder::readIncrement(BitReader& bits, int& increment) {
  increment = 0;
  for (;;) {
    VlcEntry e = kMbaTable.lookup(bits.peek(kMbaTable.maxLength));
    if (!e.length) return false;
    bits.skip(e.length);
    if (e.value == kMbaEscape) {
      increment += 33;
    } else if (e.value != kMbaStuffing) {
      increment += e.value;
      return true;
    }
  }
}

// The slice start code value is one more than the macroblock row. MPEG-2 pictures taller than 2800
// lines add 3 extension bits worth 128 rows each; for example, slice code 5 with extension 1 gives
// row 4 + 128 = 132.
void SliceDecoder::decodeSlice(BitReader& bits, int sliceCode) {
  const SequenceHeader& seq = *m_ctx.seq;
  int row = sliceCode - 1;
  if (m_mpeg2 && seq.verticalSize > 2800) row += static_cast<int>(bits.get(3)) << 7;
  if (m_mpeg2 && seq.scalableMode == 0) bits.get(7);  // priority_breakpoint: one layer only
  // The slice's scale holds until a macroblock with kMbQuant replaces it.
  setQuantiser(static_cast<int>(bits.get(5)));
  // After the first flag, 8 bits are skipped, and then another 8 for as long as each following bit
  // is 1. This loop covers both the MPEG-2 intra_slice fields and MPEG-1 extra_information_slice.
  if (bits.getBit()) {  // intra_slice_flag (MPEG-2) or extra_bit_slice (MPEG-1)
    bits.skip(8);
    while (bits.getBit()) bits.skip(8);
  }
  // A slice outside the picture is dropped whole.
  if (row >= m_mbRows) return;
  // DC and motion predictors, and the previous macroblock used by skipped runs in B pictures,
  // restart at every slice.
  resetDcPredictors();
  resetMotionPredictors();
  m_previous = Motion{};

  int increment;
  if (!readIncrement(bits, increment)) {
    diagnostic(DiagStream::Out, "start_of_slice(): MBAinc unsuccessful\n");
    ++m_faults;
    return;
  }
  // The first increment counts from the start of the row. For example, row 3 of a 45-column
  // picture with increment 1 starts at address 135.
  int address = row * m_mbColumns + increment - 1;
  for (;;) {
    // Addresses past the picture end the slice without a fault.
    if (address >= m_mbCount) return;
    if (!decodeMacroblock(bits, address)) {
      ++m_faults;
      return;
    }
    // m_nextAddress only grows; it marks how far the picture has been decoded and is printed by
    // the motion vector diagnostic.
    m_nextAddress = std::max(m_nextAddress, address + 1);
    // A start code begins with 23 zero bits, so seeing them means no more macroblocks follow in
    // this slice.
    if (bits.peek(23) == 0) return;  // the next start code ends the slice
    if (!readIncrement(bits, increment)) {
      diagnostic(DiagStream::Out, "Invalid macroblock_address_increment code\n");
      ++m_faults;
      return;
    }
    // An increment of n skips the n-1 macroblocks in between. For example, address 10 with
    // increment 4 skips 11 to 13 and decodes 14. With only 12 macroblocks, only 11 is skipped and
    // the slice ends.
    if (increment > 1) {
      // Skipped macroblocks past the end of the picture are dropped.
      int last = std::min(address + increment, m_mbCount);
      skipMacroblocks(address + 1, last - address - 1);
      if (address + increment >= m_mbCount) {
        m_nextAddress = m_mbCount;
        return;
      }
    }
    address += increment;
  }
}

// Fills macroblocks the stream leaves out. P pictures predict them forward with a zero vector from
// the same-parity field, and reset the vector predictors. B pictures repeat the previous
// macroblock's directions and use the current predictors as vectors. Any other coding type
// predicts nothing.
void SliceDecoder::skipMacroblocks(int first, int count) {
  if (count <= 0) return;
  const PictureHeader& pic = *m_ctx.pic;
  bool frame = pic.structure == kFramePicture;
  // Skipped macroblocks count as non-intra, so the next intra macroblock restarts its DC
  // prediction.
  resetDcPredictors();
  // Every macroblock of a run predicts the same way.
  Motion m;
  if (pic.codingType == kPictureP) {
    resetMotionPredictors();
    m.flags = kMbForward;
    m.type = plainMotion();
    m.fieldSelect[0][0] = pic.structure == kBottomField ? 1 : 0;
  } else if (pic.codingType == kPictureB) {
    // The previous macroblock's directions with the predictors as vectors.
    m.flags = m_previous.flags & (kMbForward | kMbBackward);
    m.type = plainMotion();
    for (int s = 0; s < 2; ++s) {
      m.mv[0][s][0] = m_pmv[0][s][0];
      m.mv[0][s][1] = m_pmv[0][s][1];
      m.fieldSelect[0][s] = m_previous.fieldSelect[0][s];
    }
  } else {
    return;
  }
  int end = first + count;
  // For example, first 40, count 10 and 45 columns give a stretch of 5 on row 0 (columns 40 to 44)
  // and then a stretch of 5 on row 1 (columns 0 to 4).
  if (frame) {
    // One vector for the whole run: predicted row by row across each stretch
    // of a macroblock row, in memory order.
    for (int a = first; a < end;) {
      int mbx = a % m_mbColumns;
      int n = std::min(end - a, m_mbColumns - mbx);
      predictSkippedRun(mbx, a / m_mbColumns, n, m);
      a += n;
    }
    m_nextAddress = std::max(m_nextAddress, end);
    return;
  }
  // Nothing else happens between these copies: ask for the reference samples
  // two macroblocks ahead so that their fetch overlaps the copies.
  constexpr int kAhead = 2;
  // Primes the first kAhead macroblocks. Each loop step then asks for the macroblock kAhead
  // further on before copying the current one.
  for (int a = first; a < std::min(first + kAhead, end); ++a)
    prefetchPrediction(a % m_mbColumns, a / m_mbColumns, m);
  for (int a = first; a < end; ++a) {
    if (a + kAhead < end)
      prefetchPrediction((a + kAhead) % m_mbColumns, (a + kAhead) / m_mbColumns, m);
    formPrediction(a % m_mbColumns, a / m_mbColumns, m);
  }
  m_nextAddress = std::max(m_nextAddress, end);
}

// Decodes the horizontal (t=0) and vertical (t=1) parts of vector r in direction s and updates
// predictor m_pmv[r][s]. MPEG-1 uses the picture's forward or backward f_code for both parts.
bool SliceDecoder::decodeVector(BitReader& bits, int r, int s, bool fieldInFrame, bool dualPrime,
                                Motion& m) {
  const PictureHeader& pic = *m_ctx.pic;
  for (int t = 0; t < 2; ++t) {
    int fCode = m_mpeg2 ? pic.fCode[s][t] : (s == 0 ? pic.forwardFCode : pic.backwardFCode);
    int rSize = std::clamp(fCode - 1, 0, 8);
    VlcEntry e = kMotionTable.lookup(bits.peek(kMotionTable.maxLength));
    if (!e.length) {
      diagnostic(DiagStream::Out, "Invalid motion_vector code (MBA %d, pic %d)\n", m_nextAddress,
                 m_ctx.pictureNumber);
      return false;
    }
    bits.skip(e.length);
    int code = e.value;
    if (code && bits.getBit()) code = -code;
    // The residual has r_size bits and is present only when both r_size and the motion code are
    // non-zero.
    int residual = (rSize && code) ? static_cast<int>(bits.get(rSize)) : 0;
    // The dmvector codes: 0 gives 0, 10 gives +1 and 11 gives -1.
    if (dualPrime) m.dmv[t] = !bits.getBit() ? 0 : (bits.getBit() ? -1 : 1);
    int f = 1 << rSize;
    int delta = code;
    if (f != 1 && code != 0) {
      // For example, f_code 3 gives r_size 2 and f 4. A motion code of -3 with residual 1 gives
      // (3-1)*4+1+1 = 10, so the delta is -10.
      int mag = (std::abs(code) - 1) * f + residual + 1;
      delta = code < 0 ? -mag : mag;
    }
    int prediction = m_pmv[r][s][t];
    // The vertical part of a field vector in a frame picture is kept in the predictor at frame
    // scale. It is halved for prediction and doubled when stored: a predictor of 8 with delta 1
    // gives vector 5 and stores 10.
    bool halve = fieldInFrame && t == 1;
    if (halve) prediction >>= 1;
    int v = prediction + delta;
    // Wraps the sum into [-16f, 16f-1]. With f 4 the range is [-64, 63], so 60 + 10 = 70 becomes
    // 70 - 128 = -58.
    if (v < -16 * f) v += 32 * f;
    if (v > 16 * f - 1) v -= 32 * f;
    m.mv[r][s][t] = v;
    m_pmv[r][s][t] = halve ? v * 2 : v;
  }
  return true;
}

// Motion types with one vector per direction keep the second predictor equal to the first.
// Otherwise a later two-vector macroblock would predict its second vector from a stale value.
void SliceDecoder::keepVectorForSecond(int s) {
  m_pmv[1][s][0] = m_pmv[0][s][0];
  m_pmv[1][s][1] = m_pmv[0][s][1];
}

bool SliceDecoder::readFrameVector(BitReader& bits, int s, Motion& m) {
  if (!decodeVector(bits, 0, s, false, false, m)) return false;
  keepVectorForSecond(s);
  return true;
}

bool SliceDecoder::readFieldVector(BitReader& bits, int s, Motion& m) {
  m.fieldSelect[0][s] = bits.getBit();
  if (!decodeVector(bits, 0, s, false, false, m)) return false;
  keepVectorForSecond(s);
  return true;
}

// Reads two field_select and vector pairs for direction s. Each pair uses its own predictor row r,
// so nothing is copied between them. fieldInFrame decides whether the vertical predictor is
// halved.
bool SliceDecoder::readVectorPair(BitReader& bits, int s, Motion& m, bool fieldInFrame) {
  m.fieldSelect[0][s] = bits.getBit();
  if (!decodeVector(bits, 0, s, fieldInFrame, false, m)) return false;
  m.fieldSelect[1][s] = bits.getBit();
  return decodeVector(bits, 1, s, fieldInFrame, false, m);
}

bool SliceDecoder::readFieldVectorsOfFrame(BitReader& bits, int s, Motion& m) {
  return readVectorPair(bits, s, m, true);
}

bool SliceDecoder::read16x8Vectors(BitReader& bits, int s, Motion& m) {
  return readVectorPair(bits, s, m, false);
}

// A dual-prime vector in a frame picture is a field vector, so its vertical predictor is halved
// like the field vectors of a frame.
bool SliceDecoder::readDualPrimeOfFrame(BitReader& bits, int s, Motion& m) {
  if (!decodeVector(bits, 0, s, true, true, m)) return false;
  keepVectorForSecond(s);
  return true;
}

bool SliceDecoder::readDualPrimeOfField(BitReader& bits, int s, Motion& m) {
  if (!decodeVector(bits, 0, s, false, true, m)) return false;
  keepVectorForSecond(s);
  return true;
}

// Planes are null when the reference was never decoded; predictBlock then does nothing.
PlaneSet SliceDecoder::referenceField(int s, int parity) const {
  const PictureHeader& pic = *m_ctx.pic;
  // The parity of the field being decoded; frame pictures count as top.
  int current = pic.structure == kBottomField ? 1 : 0;
  // The second field of an anchor frame may predict from the first one.
  if (s == 0 && pic.codingType == kPictureP && m_ctx.secondField && parity != current)
    return m_ctx.currentFrame.field(parity);
  // Otherwise the field comes from the forward reference for s 0 and the backward reference for s
  // 1.
  const PlaneSet& frame = s == 0 ? m_ctx.forward : m_ctx.backward;
  if (!frame.plane[0]) return PlaneSet{};
  return frame.field(parity);
}

// Each predict function is instantiated twice through this helper. The Prefetch copy only asks for
// the reference samples, and the other copy writes the prediction. Both take the same path through
// the vectors, so they touch the same memory.
template <bool Prefetch>
void SliceDecoder::predictOrFetch(const PlaneSet& ref, const PlaneSet& dst, int x, int y, int w,
                                  int h, int mvx, int mvy, bool average) {
  if constexpr (Prefetch) {
    (void)dst;
    (void)average;
    prefetchBlock(ref, x, y, w, h, mvx, mvy);
  } else {
    predictBlock(ref, dst, x, y, w, h, mvx, mvy, average);
  }
}

// Returns vector r of direction s in half samples. An MPEG-1 full-sample vector of 3 becomes 6;
// MPEG-2 vectors are already in half samples.
[[gnu::always_inline]] inline std::array<int, 2> SliceDecoder::vectorOf(const Motion& m, int r,
                                                                        int s) const {
  const PictureHeader& pic = *m_ctx.pic;
  const bool fullPel = s == 0 ? pic.fullPelForward : pic.fullPelBackward;
  // MPEG-1 full-sample vectors count whole samples; prediction takes halves.
  const int scale = !m_mpeg2 && fullPel ? 2 : 1;
  return {m.mv[r][s][0] * scale, m.mv[r][s][1] * scale};
}

// One vector moves the whole 16x16 macroblock within the full reference frame.
template <bool Prefetch>
void SliceDecoder::predictFrame(int x, int y, int s, const Motion& m, bool average) {
  const PlaneSet& ref = s == 0 ? m_ctx.forward : m_ctx.backward;
  if (!ref.plane[0]) return;  // a reference that was never decoded
  auto v = vectorOf(m, 0, s);
  predictOrFetch<Prefetch>(ref, m_ctx.current, x, y, 16, 16, v[0], v[1], average);
}

// Each field of the current frame gets its own 16x8 prediction from the reference field named by
// its field_select. y is halved because field rows are every other frame row, so macroblock row 3
// (y 48) starts at field row 24.
template <bool Prefetch>
void SliceDecoder::predictFieldsOfFrame(int x, int y, int s, const Motion& m, bool average) {
  const PlaneSet& ref = s == 0 ? m_ctx.forward : m_ctx.backward;
  if (!ref.plane[0]) return;
  for (int f = 0; f < 2; ++f) {
    auto v = vectorOf(m, f, s);
    predictOrFetch<Prefetch>(ref.field(m.fieldSelect[f][s]), m_ctx.current.field(f), x, y / 2, 16,
                             8, v[0], v[1], average);
  }
}

// For each field, the transmitted vector predicts from the same-parity reference field. The vector
// derived by dualPrimeFrame then predicts from the opposite parity and is always averaged onto the
// first. Unlike the other modes, the raw stored vector is used, without vectorOf.
template <bool Prefetch>
void SliceDecoder::predictDualPrimeOfFrame(int x, int y, int s, const Motion& m, bool average) {
  const PlaneSet& ref = s == 0 ? m_ctx.forward : m_ctx.backward;
  if (!ref.plane[0]) return;
  int opposite[2][2];
  dualPrimeFrame(m.mv[0][s], m.dmv, m_ctx.pic->topFieldFirst, opposite);
  for (int f = 0; f < 2; ++f) {
    PlaneSet dst = m_ctx.current.field(f);
    predictOrFetch<Prefetch>(ref.field(f), dst, x, y / 2, 16, 8, m.mv[0][s][0], m.mv[0][s][1],
                             average);
    predictOrFetch<Prefetch>(ref.field(1 - f), dst, x, y / 2, 16, 8, opposite[f][0], opposite[f][1],
                             true);
  }
}

// A 16x16 prediction from one field. referenceField may return the first field of the current
// frame when the second field of a P frame refers to it.
template <bool Prefetch>
void SliceDecoder::predictField(int x, int y, int s, const Motion& m, bool average) {
  auto v = vectorOf(m, 0, s);
  predictOrFetch<Prefetch>(referenceField(s, m.fieldSelect[0][s]), m_ctx.current, x, y, 16, 16,
                           v[0], v[1], average);
}

// The upper 8 rows use vector 0 and the lower 8 rows use vector 1, each from the field its own
// field_select names.
template <bool Prefetch>
void SliceDecoder::predict16x8(int x, int y, int s, const Motion& m, bool average) {
  for (int k = 0; k < 2; ++k) {
    auto v = vectorOf(m, k, s);
    predictOrFetch<Prefetch>(referenceField(s, m.fieldSelect[k][s]), m_ctx.current, x, y + 8 * k,
                             16, 8, v[0], v[1], average);
  }
}

// Same-parity prediction with the transmitted vector, then opposite-parity prediction with the
// derived vector averaged onto it. parity == 0 tells dualPrimeField that the current field is the
// top one.
template <bool Prefetch>
void SliceDecoder::predictDualPrimeOfField(int x, int y, int s, const Motion& m, bool average) {
  const int parity = m_ctx.pic->structure == kBottomField ? 1 : 0;
  int opposite[2];
  dualPrimeField(m.mv[0][s], m.dmv, parity == 0, opposite);
  predictOrFetch<Prefetch>(referenceField(s, parity), m_ctx.current, x, y, 16, 16, m.mv[0][s][0],
                           m.mv[0][s][1], average);
  predictOrFetch<Prefetch>(referenceField(s, 1 - parity), m_ctx.current, x, y, 16, 16, opposite[0],
                           opposite[1], true);
}

// The forward prediction is written first and the backward one is averaged onto it. A
// backward-only macroblock writes its prediction directly.
void SliceDecoder::formPrediction(int mbx, int mby, const Motion& m) {
  bool average = false;
  if (m.flags & kMbForward) {
    (this->*m.type->predict)(mbx * 16, mby * 16, 0, m, false);
    average = true;
  }
  if (m.flags & kMbBackward) (this->*m.type->predict)(mbx * 16, mby * 16, 1, m, average);
}

// Like formPrediction, but each direction forms count adjacent macroblocks of one row in a single
// predictRun call with one vector.
void SliceDecoder::predictSkippedRun(int mbx, int mby, int count, const Motion& m) {
  bool average = false;
  for (int s = 0; s < 2; ++s) {
    if (!(m.flags & (s == 0 ? kMbForward : kMbBackward))) continue;
    auto v = vectorOf(m, 0, s);
    predictRun(s == 0 ? m_ctx.forward : m_ctx.backward, m_ctx.current, mbx * 16, mby * 16, count,
               16, v[0], v[1], average);
    average = true;
  }
}

// Only requests the samples; the average flag has no effect when prefetching.
void SliceDecoder::prefetchPrediction(int mbx, int mby, const Motion& m) {
  if (m.flags & kMbForward) (this->*m.type->prefetch)(mbx * 16, mby * 16, 0, m, false);
  if (m.flags & kMbBackward) (this->*m.type->prefetch)(mbx * 16, mby * 16, 1, m, false);
}

// Luma blocks 0 to 3 cover the macroblock two by two: bit 0 picks the column and bit 1 the row.
// Chroma blocks 4 and 5 go to planes 1 and 2, at 8 samples per macroblock in each direction.
void SliceDecoder::reconstruct(int block, int mbx, int mby, bool intra) {
  int16_t* coefficients = m_blocks[block];
  uint8_t* dst;
  ptrdiff_t stride;
  if (block < 4) {
    ptrdiff_t pitch = m_ctx.current.pitch[0];
    dst = m_ctx.current.plane[0] + mby * 16 * pitch + mbx * 16 + (block & 1) * 8;
    // With field DCT, blocks 0 and 1 take the even lines and blocks 2 and 3 the odd lines of all
    // 16 rows, so the stride doubles. For example, block 3 starts at column 8, one line down, with
    // a stride of 2*pitch.
    if (m_dctFieldType) {
      dst += (block >> 1) * pitch;
      stride = pitch * 2;
    } else {
      dst += (block >> 1) * 8 * pitch;
      stride = pitch;
    }
  } else {
    int c = block == 4 ? 1 : 2;
    stride = m_ctx.current.pitch[c];
    dst = m_ctx.current.plane[c] + mby * 8 * stride + mbx * 8;
  }
  int16_t flat;
  // When a block holds only its DC, the transform is skipped if m_dcBlocks gives one flat value
  // for coefficients 0 and 63. Only those two positions can be non-zero here, so clearing them
  // restores the all-zero block.
  if (m_dcOnly[block] && m_dcBlocks.flatValue(coefficients[0], coefficients[63], flat)) {
    if (intra) {
      putIntraFlat(dst, stride, flat);
    } else {
      addFlat(dst, stride, flat);
    }
    coefficients[0] = coefficients[63] = 0;
    return;
  }
  // The transform works in place on the coefficients. Intra blocks are stored and non-intra blocks
  // are added onto the prediction already in the picture.
  m_ctx.idct(coefficients);
  if (intra) {
    putIntraBlock(dst, stride, coefficients);
  } else {
    addBlock(dst, stride, coefficients);
  }
  std::memset(coefficients, 0, 64 * sizeof(int16_t));
}

// The motion type for macroblocks the stream gives no vector: frame motion in frame pictures and
// field motion in field pictures.
const SliceDecoder::MotionType* SliceDecoder::plainMotion() const {
  return m_ctx.pic->structure == kFramePicture ? &kFrameMotionTypes[kFrameMotionFrame]
                                               : &kFieldMotionTypes[kFieldMotionField];
}

[[gnu::always_inline]] inline bool SliceDecoder::readMacroblockType(BitReader& bits, int& flags) {
  VlcEntry type;
  switch (m_ctx.pic->codingType) {
    case kPictureI:
      type = kMbTypeITable.lookup(bits.peek(kMbTypeITable.maxLength));
      break;
    case kPictureP:
      type = kMbTypePTable.lookup(bits.peek(kMbTypePTable.maxLength));
      break;
    case kPictureB:
      type = kMbTypeBTable.lookup(bits.peek(kMbTypeBTable.maxLength));
      break;
    case kPictureD:
      // In a D picture the macroblock_type is a single 1 bit meaning intra.
      if (bits.peek(1)) type = VlcEntry{kMbIntra, 0, 1};
      break;
    default:
      diagnostic(DiagStream::Out, "Get_macroblock_type(): unrecognized picture coding type\n");
      type = VlcEntry{0, 0, 0};
      break;
  }
  if (!type.length) {
    diagnostic(DiagStream::Out, "Invalid macroblock_type code\n");
    return false;
  }
  bits.skip(type.length);
  flags = type.value;
  return true;
}

// Reads the macroblock header in stream order: macroblock_type, then motion_type, dct_type and
// quantiser_scale_code. It then hands the rest to the intra or inter decoder at the macroblock's
// column and row.
bool SliceDecoder::decodeMacroblock(BitReader& bits, int address) {
  const PictureHeader& pic = *m_ctx.pic;
  const bool frame = pic.structure == kFramePicture;
  Motion m;
  if (!readMacroblockType(bits, m.flags)) return false;
  if (m.flags & (kMbForward | kMbBackward)) {
    // Frame pictures with frame prediction only leave motion_type out.
    const int code =
        frame && pic.framePredFrameDct ? kFrameMotionFrame : static_cast<int>(bits.get(2));
    // m.type stays as Motion's default when neither direction is set; decodeInterMacroblock treats
    // that default as predicted.
    m.type = frame ? &kFrameMotionTypes[code] : &kFieldMotionTypes[code];
  }
  // reconstruct reads this flag, so it must be cleared for macroblocks that carry no dct_type.
  m_dctFieldType = false;
  if (frame && !pic.framePredFrameDct && (m.flags & (kMbIntra | kMbPattern)))
    m_dctFieldType = bits.getBit();
  if (m.flags & kMbQuant) setQuantiser(static_cast<int>(bits.get(5)));
  const int mbx = address % m_mbColumns;
  const int mby = address / m_mbColumns;
  if (m.flags & kMbIntra) return decodeIntraMacroblock(bits, mbx, mby);
  return decodeInterMacroblock(bits, mbx, mby, m);
}

// Decodes six blocks: blocks 0 to 3 luma, block 4 chroma component 1 and block 5 chroma component
// 2. It reconstructs them only after all six are read, so a bad block leaves the picture
// untouched.
bool SliceDecoder::decodeIntraMacroblock(BitReader& bits, int mbx, int mby) {
  const PictureHeader& pic = *m_ctx.pic;
  if (pic.concealmentMotionVectors) {
    // Concealment vectors only keep the predictors in step.
    Motion concealment;
    // The forward vector is read with the plain motion type into a throwaway Motion. Only its
    // effect on m_pmv remains.
    if (!(this->*plainMotion()->read)(bits, 0, concealment)) return false;
    markerBit(bits, "macroblock()");
  } else {
    resetMotionPredictors();
  }
  for (int b = 0; b < 6; ++b) {
    int component = b < 4 ? 0 : b - 3;
    bool ok = m_mpeg2 ? decodeIntraBlock(bits, component, m_blocks[b])
                      : decodeMpeg1Intra(bits, component, m_blocks[b], pic.codingType == kPictureD);
    m_dcOnly[b] = m_lastIndex <= 0;
    if (!ok) {
      // All blocks are zeroed on failure because some may hold coefficients that reconstruct will
      // not clear.
      std::memset(m_blocks, 0, sizeof m_blocks);
      return false;
    }
  }
  // D pictures carry only DC coefficients, and each macroblock ends with a marker bit that is read
  // and discarded.
  if (pic.codingType == kPictureD) bits.get(1);  // end_of_macroblock
  for (int b = 0; b < 6; ++b) reconstruct(b, mbx, mby, true);
  // A following skipped run in a B picture copies these flags, and zero flags mean it predicts
  // nothing.
  m_previous = Motion{};
  return true;
}

// Reads the vectors for each direction present, forward first. It then reads the coded block
// pattern and coefficients, forms the prediction and adds each coded block's residual onto it.
bool SliceDecoder::decodeInterMacroblock(BitReader& bits, int mbx, int mby, Motion& m) {
  resetDcPredictors();
  for (int s = 0; s < 2; ++s) {
    if (!(m.flags & (s == 0 ? kMbForward : kMbBackward))) continue;
    if (!(this->*m.type->read)(bits, s, m)) return false;
  }
  // A reserved motion_type forms no prediction; the residual is still added.
  const bool predicted = !m.type || m.type->predict;
  if (!predicted) diagnostic(DiagStream::Out, "invalid motion_type\n");

  int cbp = 0;
  if (m.flags & kMbPattern) {
    VlcEntry e = kCbpTable.lookup(bits.peek(kCbpTable.maxLength));
    if (!e.length) {
      diagnostic(DiagStream::Out, "Invalid coded_block_pattern code\n");
      return false;
    }
    bits.skip(e.length);
    // Bit 5 of the pattern is block 0 and bit 0 is block 5. For example, 33 codes luma block 0 and
    // chroma block 5.
    cbp = e.value;
  }

  if (m_ctx.pic->codingType == kPictureP && !(m.flags & kMbForward)) {
    // No vector in a P picture: zero-vector prediction from the same parity.
    resetMotionPredictors();
    m.flags |= kMbForward;
    m.type = plainMotion();
    m.fieldSelect[0][0] = m_ctx.pic->structure == kBottomField ? 1 : 0;
  }

  // The reference samples arrive while the coefficients are read.
  if (cbp && predicted) prefetchPrediction(mbx, mby, m);
  for (int b = 0; b < 6; ++b) {
    if (!(cbp & (32 >> b))) continue;
    int component = b < 4 ? 0 : b - 3;
    bool ok = m_mpeg2 ? decodeNonIntraBlock(bits, component, m_blocks[b])
                      : decodeMpeg1NonIntra(bits, component, m_blocks[b]);
    m_dcOnly[b] = m_lastIndex <= 0;
    if (!ok) {
      std::memset(m_blocks, 0, sizeof m_blocks);
      return false;
    }
  }
  // The prediction is written before the residual is added. Blocks whose pattern bit is clear keep
  // the bare prediction.
  if (predicted) formPrediction(mbx, mby, m);
  for (int b = 0; b < 6; ++b)
    if (cbp & (32 >> b)) reconstruct(b, mbx, mby, false);
  // Stored with the P fallback applied, so a skipped run that follows repeats exactly this
  // prediction.
  m_previous = m;
  return true;
}

bool SliceDecoder::decodeDcDifferential(BitReader& bits, int component, int& dc) {
  // The size tables are indexed by 9 or 10 peeked bits, so each entry already holds the code
  // length to skip.
  VlcEntry e = component == 0 ? kDcSizeLumaTable[bits.peek(9)] : kDcSizeChromaTable[bits.peek(10)];
  bits.skip(e.length);
  int size = e.value;
  if (size == 0) {
    dc = 0;
    return true;
  }
  int v = static_cast<int>(bits.get(size));
  // A top bit of 0 marks a negative value. For example, size 3 with bits 010 gives 2 - 8 + 1 = -5,
  // while 110 gives 6.
  if (!(v >> (size - 1))) v = v - (1 << size) + 1;
  dc = v;
  return true;
}

namespace {

// What a fault in a block says; a null text refuses the fault silently.
struct CoefficientTexts {
  const char* badCode;
  // Only the MPEG-2 escape check reads this. decodeNonIntraBlock leaves it null, so a forbidden
  // level there fails without a message.
  const char* badEscape;
  const char* outOfBounds;
};

// The run and level of an escape (code kDctEscape) or of a code longer
// than the fast table holds; false, after its diagnostic, for a bad code or
// escape. Inlined: the reader's bits stay in registers.
template <Coefficients K, typename LongTable>
[[gnu::always_inline]] inline bool readLongCode(LocalBits& bits, int code,
                                                const LongTable& longCodes,
                                                const CoefficientTexts& texts, int& run,
                                                int& level) {
  if (code != kDctEscape) {
    VlcEntry l = longCodes.lookup(bits.show(longCodes.maxLength));
    if (!l.length) {
      diagnostic(DiagStream::Out, "%s", texts.badCode);
      return false;
    }
    bits.drop(l.length);
    run = l.run;
    level = bits.show(1) ? -l.value : l.value;
    bits.drop(1);
    return true;
  }
  // Skips the 6-bit escape code, then reads the 6-bit run.
  bits.drop(6);
  run = static_cast<int>(bits.show(6));
  bits.drop(6);
  if constexpr (isMpeg1(K)) {
    // An 8-bit level, or a 16-bit one behind 0 or -128.
    level = static_cast<int8_t>(bits.show(8));
    bits.drop(8);
    if (level == 0) {
      level = static_cast<int>(bits.show(8));
      bits.drop(8);
    } else if (level == -128) {
      level = static_cast<int>(bits.show(8)) - 256;
      bits.drop(8);
    }
  } else {
    // Shifting left and then arithmetically right sign-extends the 12-bit level, so 0xFFF becomes
    // -1. Levels 0 and -2048 have zero low 11 bits and are refused.
    level = static_cast<int32_t>(bits.show(12) << 20) >> 20;
    bits.drop(12);
    if ((level & 2047) == 0) {
      if (texts.badEscape) diagnostic(DiagStream::Out, "%s", texts.badEscape);
      return false;
    }
  }
  return true;
}

// Reads run/level pairs up to the end of the block and stores the
// reconstructed values at their natural positions; scaled holds the weights
// times the quantiser scale in scan order. i is the scan index of
// the last value already stored (-1 for none), and is left at the last one
// stored; sum collects the values for
// the mismatch control. One refill check per coefficient: the longest one
// (an MPEG-1 escape) takes 28 bits.
template <Coefficients K, typename LongTable>
bool readCoefficients(BitReader& reader, const DctFastEntry* fast, const LongTable& longCodes,
                      const uint8_t* scan, const uint16_t* scaled, int16_t* block, int& last,
                      int& sum, const CoefficientTexts& texts) {
  LocalBits bits(reader);
  int i = last;
  // Stores a level at scan index i. The reconstructed value goes to its natural position, and the
  // same value is added to sum.
  auto put = [&](int level) {
    int v = reconstructLevel<K>(level, scaled[i]);
    block[scan[i]] = static_cast<int16_t>(v);
    sum += v;
  };
  if constexpr (!isIntra(K)) {
    // The first coefficient of a non-intra block has its own short code "1s".
    bits.ensure(32);
    if (bits.show(1)) {
      // The second bit is the sign. Without the short code, i stays -1 and the first coefficient
      // comes through the general table.
      int level = (bits.show(2) & 1) ? -1 : 1;
      bits.drop(2);
      i = 0;
      put(level);
    }
  }
  for (;;) {
    bits.ensure(32);
    const DctFastEntry e = fast[bits.show(kDctFastBits)];
    bits.drop(e.length);
    // e.step advances the scan index by run plus one. For example, i 5 with step 3 stores at scan
    // index 8.
    i += e.step;
    int level = e.level;
    if (i > 63) {
      // The end of the block, an escape, a long code, or a run past the block.
      i -= e.step;
      if (e.step != kDctSpecialStep) {
        diagnostic(DiagStream::Err, "%s", texts.outOfBounds);
        return false;
      }
      if (e.level == kDctEndOfBlock) {
        // Leaves last at the final stored index, or -1 when a non-intra block ended with no
        // coefficients.
        last = i;
        return true;
      }
      int run;
      if (!readLongCode<K>(bits, e.level, longCodes, texts, run, level)) return false;
      // The long code's run counts zeros before the level, so run 2 after index 5 stores at index
      // 8.
      i += run + 1;
      if (i > 63) {
        diagnostic(DiagStream::Err, "%s", texts.outOfBounds);
        return false;
      }
    }
    put(level);
  }
}

}  // namespace

// The DC is the running predictor plus the differential, scaled to the 11-bit range by 3 minus
// intra_dc_precision. For example, precision 1 and predictor 300 give 1200, stored as 176. sum
// starts from the full DC so the mismatch check covers it.
bool SliceDecoder::decodeIntraBlock(BitReader& bits, int component, int16_t* block) {
  static constexpr CoefficientTexts kTexts{"invalid Huffman code in Decode_MPEG2_Intra_Block()\n",
                                           "invalid escape in Decode_MPEG2_Intra_Block()\n",
                                           "DCT coeff index (i) out of bounds (intra2)\n"};
  const PictureHeader& pic = *m_ctx.pic;
  int dc;
  decodeDcDifferential(bits, component, dc);
  m_dcPredictor[component] += dc;
  int sum = saturateCoefficient(m_dcPredictor[component] << (3 - pic.intraDcPrecision));
  // Index 0 already holds the DC, so the AC coefficients start at scan index 1.
  m_lastIndex = 0;
  // The transform sees the DC without its mid-grey level; reconstruction adds 128 back.
  block[0] = static_cast<int16_t>(sum - 1024);
  const uint16_t* scaled = scaledWeights(component ? kIntraChroma : kIntraLuma);
  // intra_vlc_format picks which coefficient table intra blocks of this picture use; non-intra
  // blocks always use the other one.
  bool ok = pic.intraVlcFormat
                ? readCoefficients<Coefficients::Mpeg2Intra>(bits, kDctOneFast.data(), kDctOneTable,
                                                             m_scan, scaled, block, m_lastIndex,
                                                             sum, kTexts)
                : readCoefficients<Coefficients::Mpeg2Intra>(bits, kDctZeroFast.data(),
                                                             kDctZeroTable, m_scan, scaled, block,
                                                             m_lastIndex, sum, kTexts);
  if (!ok) return false;
  controlMismatch(sum, block);
  return true;
}

bool SliceDecoder::decodeNonIntraBlock(BitReader& bits, int component, int16_t* block) {
  static constexpr CoefficientTexts kTexts{
      "invalid Huffman code in Decode_MPEG2_Non_Intra_Block()\n", nullptr,
      "DCT coeff index (i) out of bounds (inter2)\n"};
  const uint16_t* scaled = scaledWeights(component ? kNonIntraChroma : kNonIntraLuma);
  int sum = 0;
  // No DC is stored first, so the first coefficient may land at scan index 0.
  m_lastIndex = -1;
  if (!readCoefficients<Coefficients::Mpeg2NonIntra>(bits, kDctZeroFast.data(), kDctZeroTable,
                                                     m_scan, scaled, block, m_lastIndex, sum,
                                                     kTexts))
    return false;
  controlMismatch(sum, block);
  return true;
}

bool SliceDecoder::decodeMpeg1Intra(BitReader& bits, int component, int16_t* block, bool dcOnly) {
  static constexpr CoefficientTexts kTexts{"invalid Huffman code in Decode_MPEG1_Intra_Block()\n",
                                           nullptr, "DCT coeff index (i) out of bounds (intra)\n"};
  int dc;
  decodeDcDifferential(bits, component, dc);
  m_dcPredictor[component] += dc;
  // MPEG-1 intra DC always has 8-bit precision, so the predictor is multiplied by 8.
  block[0] = static_cast<int16_t>(saturateCoefficient(m_dcPredictor[component] * 8) - 1024);
  m_lastIndex = 0;
  // D pictures carry only the DC of each block.
  if (dcOnly) return true;
  int sum = 0;
  // MPEG-1 uses the intra luma weights for every component.
  return readCoefficients<Coefficients::Mpeg1Intra>(bits, kDctZeroFast.data(), kDctZeroTable,
                                                    m_scan, scaledWeights(kIntraLuma), block,
                                                    m_lastIndex, sum, kTexts);
}

bool SliceDecoder::decodeMpeg1NonIntra(BitReader& bits, int component, int16_t* block) {
  (void)component;
  static constexpr CoefficientTexts kTexts{
      "invalid Huffman code in Decode_MPEG1_Non_Intra_Block()\n", nullptr,
      "DCT coeff index (i) out of bounds (inter)\n"};
  int sum = 0;
  m_lastIndex = -1;
  // MPEG-1 non-intra blocks all use the non-intra luma weights.
  return readCoefficients<Coefficients::Mpeg1NonIntra>(bits, kDctZeroFast.data(), kDctZeroTable,
                                                       m_scan, scaledWeights(kNonIntraLuma), block,
                                                       m_lastIndex, sum, kTexts);
}

}  // namespace brivane::video
