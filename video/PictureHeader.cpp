// SPDX-License-Identifier: GPL-2.0-or-later
// Parsing the group of pictures header, the picture header and the picture extensions.
#include "video/PictureHeader.h"

#include "video/SequenceHeader.h"

namespace brivane::video {

// Reads the time code and GOP flags in bitstream order. A zero marker bit between minutes and
// seconds only produces a diagnostic; the bit is consumed and parsing goes on.
void parseGroupOfPictures(BitReader& bits, GroupOfPictures& gop) {
  gop.dropFrame = bits.getBit();
  gop.hours = static_cast<int>(bits.get(5));
  gop.minutes = static_cast<int>(bits.get(6));
  markerBit(bits, "group_of_pictures_header()");
  gop.seconds = static_cast<int>(bits.get(6));
  gop.pictures = static_cast<int>(bits.get(6));
  gop.closedGop = bits.getBit();
  gop.brokenLink = bits.getBit();
}

void parsePictureHeader(BitReader& bits, PictureHeader& pic) {
  // Starting from a default PictureHeader restores the MPEG-1 meaning of every extension field and
  // clears hasCodingExtension, so values from an earlier picture's coding extension never leak
  // into this one.
  pic = PictureHeader{};
  pic.temporalReference = static_cast<int>(bits.get(10));
  pic.codingType = static_cast<int>(bits.get(3));
  pic.vbvDelay = static_cast<int>(bits.get(16));
  if (pic.codingType == kPictureP || pic.codingType == kPictureB) {
    pic.fullPelForward = bits.getBit();
    pic.forwardFCode = static_cast<int>(bits.get(3));
  }
  if (pic.codingType == kPictureB) {
    pic.fullPelBackward = bits.getBit();
    pic.backwardFCode = static_cast<int>(bits.get(3));
  }
  while (bits.getBit()) bits.get(8);  // extra_information_picture
}

void parsePictureCodingExtension(BitReader& bits, PictureHeader& pic) {
  pic.hasCodingExtension = true;
  // The four 4-bit codes are read into [0][0], [0][1], [1][0], [1][1] in that order, overwriting
  // the 15s that PictureHeader defaults to.
  pic.fCode[0][0] = static_cast<int>(bits.get(4));
  pic.fCode[0][1] = static_cast<int>(bits.get(4));
  pic.fCode[1][0] = static_cast<int>(bits.get(4));
  pic.fCode[1][1] = static_cast<int>(bits.get(4));
  pic.intraDcPrecision = static_cast<int>(bits.get(2));
  pic.structure = static_cast<int>(bits.get(2));
  pic.topFieldFirst = bits.getBit();
  pic.framePredFrameDct = bits.getBit();
  pic.concealmentMotionVectors = bits.getBit();
  pic.qScaleType = bits.getBit();
  pic.intraVlcFormat = bits.getBit();
  pic.alternateScan = bits.getBit();
  pic.repeatFirstField = bits.getBit();
  pic.chroma420Type = bits.getBit();
  pic.progressiveFrame = bits.getBit();
  // The composite display fields, 20 bits in all, are read only to keep the bit position and are
  // then dropped.
  if (bits.getBit()) {  // composite_display_flag
    bits.get(1);
    bits.get(3);
    bits.get(1);
    bits.get(7);
    bits.get(8);
  }
}

void parsePictureDisplayExtension(BitReader& bits, const PictureHeader& pic,
                                  bool progressiveSequence) {
  // The offset count comes from fields already parsed, so the coding extension must be read first.
  // A progressive sequence with repeatFirstField and topFieldFirst gives 3, or 2 without
  // topFieldFirst. An interlaced frame picture gives 3 with repeatFirstField, else 2. A field
  // picture gives 1.
  int offsets;
  if (progressiveSequence) {
    offsets = pic.repeatFirstField ? (pic.topFieldFirst ? 3 : 2) : 1;
  } else if (pic.structure != kFramePicture) {
    offsets = 1;
  } else {
    offsets = pic.repeatFirstField ? 3 : 2;
  }
  // Each offset takes 34 bits: 16 bits, a marker, 16 bits, a marker. The values themselves are
  // discarded.
  for (int i = 0; i < offsets; ++i) {
    bits.get(16);
    markerBit(bits, "picture_display_extension, first marker bit");
    bits.get(16);
    markerBit(bits, "picture_display_extension, second marker bit");
  }
}

// Every field is skipped. The three 20-, 22- and 22-bit reads are separated by marker bits, so a
// zero marker is reported but does not stop the parse.
void parseCopyrightExtension(BitReader& bits) {
  bits.get(1);  // copyright_flag
  bits.get(8);  // copyright_identifier
  bits.get(1);  // original_or_copy
  bits.get(7);  // reserved
  markerBit(bits, "copyright_extension(), first marker bit");
  bits.get(20);
  markerBit(bits, "copyright_extension(), second marker bit");
  bits.get(22);
  markerBit(bits, "copyright_extension(), third marker bit");
  bits.get(22);
}

// Reads and discards the spatial scalable fields so that the reader ends up just past the
// extension.
void parsePictureSpatialScalableExtension(BitReader& bits) {
  bits.get(10);  // lower_layer_temporal_reference
  markerBit(bits, "picture_spatial_scalable_extension(), first marker bit");
  bits.get(15);
  markerBit(bits, "picture_spatial_scalable_extension(), second marker bit");
  bits.get(15);
  bits.get(2);
  bits.get(1);
  bits.get(1);
}

}  // namespace brivane::video
