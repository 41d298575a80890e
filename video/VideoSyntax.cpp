// SPDX-License-Identifier: GPL-2.0-or-later
// The header loop, reference store roles and whole-picture decoding.
#include "video/VideoSyntax.h"

#include <utility>

#include "video/Diagnostics.h"

namespace brivane::video {

namespace {
constexpr int kMaxCodedSize = 4096;
constexpr uint32_t kPictureStartCode = 0x100;
constexpr uint32_t kUserDataStartCode = 0x1B2;
constexpr uint32_t kSequenceHeaderCode = 0x1B3;
constexpr uint32_t kExtensionStartCode = 0x1B5;
constexpr uint32_t kSequenceEndCode = 0x1B7;
constexpr uint32_t kGroupStartCode = 0x1B8;
}  // namespace

// Clears every store's validity, both B-target flags and any pending picture header, so the next
// decode starts with no references at all.
void VideoSyntax::invalidateReferences() {
  m_valid[0] = m_valid[1] = m_valid[2] = false;
  m_intoBTarget = m_bTargetValid = false;
  m_pendingPicture = false;
}

// Resizes only the stores whose size differs from the sequence's coded size. Each resize
// invalidates all references, because old pictures of another size cannot serve as predictions. A
// failed resize returns false and may leave earlier stores already resized.
bool VideoSyntax::sizeStores() {
  int w = m_seq.codedWidth();
  int h = m_seq.codedHeight();
  // Main profile stops at 1920x1152; a larger size is damage, not a picture.
  if (w <= 0 || h <= 0 || w > kMaxCodedSize || h > kMaxCodedSize) return false;
  for (auto& s : m_stores) {
    if (s.width() == w && s.height() == h) continue;
    if (!s.resize(w, h)) return false;
    invalidateReferences();
  }
  return true;
}

// Consumes user data and extension blocks until the next start code that is neither. That code is
// only peeked, so the caller reads it next. Extensions 7 and 8 write into the current picture
// header; the others write into the sequence.
void VideoSyntax::parseExtensionsAndUserData() {
  for (;;) {
    m_bits.nextStartCode();
    uint32_t code = m_bits.peek(32);
    if (code == kUserDataStartCode) {
      m_bits.skip(32);
      continue;  // the next start code search skips the data
    }
    if (code != kExtensionStartCode) return;
    m_bits.skip(32);
    // The 4-bit extension id follows the start code; for example 8 selects the picture coding
    // extension.
    int id = static_cast<int>(m_bits.get(4));
    switch (id) {
      case 1:
        parseSequenceExtension(m_bits, m_seq);
        break;
      case 2:
        parseSequenceDisplayExtension(m_bits, m_seq);
        break;
      case 3:
        parseQuantMatrixExtension(m_bits, m_seq);
        break;
      case 4:
        parseCopyrightExtension(m_bits);
        break;
      case 5:
        parseSequenceScalableExtension(m_bits, m_seq);
        break;
      case 7:
        parsePictureDisplayExtension(m_bits, m_pic, m_seq.progressiveSequence);
        break;
      case 8:
        parsePictureCodingExtension(m_bits, m_pic);
        break;
      case 9:
        parsePictureSpatialScalableExtension(m_bits);
        break;
      case 10:
        diagnostic(DiagStream::Err, "temporal scalability not supported\n");
        break;
      default:
        diagnostic(DiagStream::Err, "reserved extension start code ID %d\n", id);
        break;
    }
  }
}

// A picture header already parsed by decodePicture's field-pair lookahead is returned first
// without reading anything. Otherwise sequence and group headers are parsed into their state until
// a picture header or a sequence end code appears. quiet silences the message for slice start
// codes, which a reader placed mid-picture meets first.
VideoSyntax::Header VideoSyntax::nextPictureHeader(bool quiet) {
  if (m_pendingPicture) {
    m_pendingPicture = false;
    return Header::Picture;
  }
  for (;;) {
    m_bits.nextStartCode();
    uint32_t code = m_bits.get(32);
    switch (code) {
      case kPictureStartCode:
        parsePictureHeader(m_bits, m_pic);
        parseExtensionsAndUserData();
        if (!m_seq.mpeg2) {
          // MPEG-1 is progressive 4:2:0 frame pictures whatever the headers say.
          m_pic.structure = kFramePicture;
          m_pic.progressiveFrame = true;
          m_pic.framePredFrameDct = true;
        }
        if (onPictureHeader) onPictureHeader(m_pic, m_secondFieldExpected);
        return Header::Picture;
      case kSequenceHeaderCode:
        parseSequenceHeader(m_bits, m_seq);
        parseExtensionsAndUserData();
        // MPEG-1 sequences get fixed progressive 4:2:0 values here, whatever the parsed headers
        // held.
        if (!m_seq.mpeg2) {
          m_seq.progressiveSequence = true;
          m_seq.chromaFormat = kChroma420;
          m_seq.matrixCoefficients = 5;
        }
        break;
      case kGroupStartCode:
        parseGroupOfPictures(m_bits, m_gop);
        parseExtensionsAndUserData();
        break;
      case kSequenceEndCode:
        return Header::SequenceEnd;
      case kExtensionStartCode:
      case kUserDataStartCode:
        break;  // stray extension or user data: the next search skips it
      default:
        if (!(quiet && code >= 0x101 && code <= 0x1AF))
          diagnostic(DiagStream::Err, "Unexpected next_start_code %08x (ignored)\n", code);
        break;
    }
  }
}

// place: where the picture goes instead of the target's store, or null.
void VideoSyntax::decodePictureData(int target, bool secondField, const PlaneSet* place) {
  SliceContext ctx;
  ctx.seq = &m_seq;
  ctx.pic = &m_pic;
  // place, when given, receives the picture instead of the target role's store.
  ctx.currentFrame = place ? *place : m_stores[m_roles[target]].planes();
  ctx.current = ctx.currentFrame;
  // A field picture writes only its own field of the frame planes.
  if (m_pic.structure == kBottomField) ctx.current = ctx.currentFrame.field(1);
  if (m_pic.structure == kTopField) ctx.current = ctx.currentFrame.field(0);
  if (m_valid[m_roles[kForward]]) ctx.forward = m_stores[m_roles[kForward]].planes();
  // Only the auxiliary target, used for B pictures, gets a backward reference.
  if (target == kAuxiliary && m_valid[m_roles[kBackward]])
    ctx.backward = m_stores[m_roles[kBackward]].planes();
  // A missing reference only raises m_missingReference; the slices are still decoded.
  bool needForward = m_pic.codingType == kPictureP || m_pic.codingType == kPictureB;
  // The second field of a P frame may take the first one as its only reference.
  if (needForward && !ctx.forward.plane[0] && !(secondField && m_pic.codingType == kPictureP))
    m_missingReference = true;
  if (m_pic.codingType == kPictureB && !ctx.backward.plane[0]) m_missingReference = true;
  ctx.secondField = secondField;
  ctx.idct = m_idct;
  ctx.pictureNumber = m_pictureNumber;
  m_slices.beginPicture(ctx);

  for (;;) {
    // Stops once every macroblock has been addressed, or at the first start code that is not a
    // slice.
    if (m_slices.nextAddress() >= m_slices.macroblockCount()) break;
    m_bits.nextStartCode();
    uint32_t code = m_bits.peek(32);
    if (code < 0x101 || code > 0x1AF) {
      diagnostic(DiagStream::Out, "start_of_slice(): Premature end of picture\n");
      break;
    }
    m_bits.skip(32);
    // The low byte of a slice start code is its vertical position, so 0x105 gives 5.
    m_slices.decodeSlice(m_bits, static_cast<int>(code & 0xFF));
  }
  // Adds this field's faults to the count that decodePicture reset, so a field pair reports both
  // fields together.
  m_sliceFaults += m_slices.faults();
}

// Returns false without decoding when no sequence header has been seen, or when the chroma format
// or size does not fit the stores.
bool VideoSyntax::decodePicture() {
  ++m_pictureNumber;
  m_sliceFaults = 0;
  m_missingReference = false;
  m_intoBTarget = m_bTargetValid = false;
  if (!m_seq.seen) return false;
  if (m_seq.chromaFormat != kChroma420 || !sizeStores()) {
    // Only 4:2:0 fits the stores; skip the picture's data.
    return false;
  }
  bool anchor = m_pic.codingType == kPictureI || m_pic.codingType == kPictureP;
  // An anchor swaps the forward and backward roles. The previous newest anchor becomes the forward
  // reference, and the new anchor is decoded into the store that held the older one.
  if (anchor) {
    std::swap(m_roles[kForward], m_roles[kBackward]);
    m_valid[m_roles[kBackward]] = false;
  }
  int target = anchor ? kBackward : kAuxiliary;
  m_valid[m_roles[target]] = false;
  int firstStructure = m_pic.structure;
  const PictureStore& store = m_stores[m_roles[target]];
  // Only B frame pictures may go into the external target; the second-field call always passes
  // null.
  const PlaneSet* place = !anchor && m_bTarget && firstStructure == kFramePicture &&
                                  m_bTarget->width == store.width() &&
                                  m_bTarget->height == store.height()
                              ? m_bTarget
                              : nullptr;
  m_intoBTarget = place != nullptr;
  decodePictureData(target, false, place);
  // A field picture reads the next header at once to decode its second field. If that header is a
  // frame picture instead, it is kept pending for the next nextPictureHeader call.
  if (firstStructure != kFramePicture) {
    m_secondFieldExpected = true;
    Header next = nextPictureHeader();
    m_secondFieldExpected = false;
    if (next == Header::Picture) {
      if (m_pic.structure == kFramePicture) {
        m_pendingPicture = true;  // the pair ends here; the frame comes next
      } else {
        decodePictureData(target, true, nullptr);
      }
    }
  }
  // A B picture without its references is not worth showing; an anchor is
  // kept, as later pictures improve on it.
  const bool worthShowing = !(target == kAuxiliary && m_missingReference);
  // A picture decoded into the external target leaves its store invalid, and validity moves to the
  // external target instead.
  m_valid[m_roles[target]] = worthShowing && !m_intoBTarget;
  m_bTargetValid = worthShowing && m_intoBTarget;
  return true;
}

}  // namespace brivane::video
