// SPDX-License-Identifier: GPL-2.0-or-later
// Finding pictures by start code scans, forward and backward, with field pairing.
#include "video/PictureSearch.h"

#include "video/PictureHeader.h"

namespace brivane::video {

namespace {

Search typeBit(int codingType) {
  switch (codingType) {
    case kPictureI:
      return Search::I;
    case kPictureB:
      return Search::B;
    case kPictureP:
      return Search::P;
    case kPictureD:
      // D pictures need no reference, as I pictures; they never share a
      // sequence with the other types.
      return Search::I;
    default:
      return Search{};
  }
}

// The facts of a picture header the search needs.
struct Found {
  int64_t pos = 0;  // of the start code
  int temporalReference = 0;
  int type = 0;
  int structure = kFramePicture;
};

// Reads the picture header whose start code is at pos, and with
// readExtension the picture structure from the coding extension after it.
bool parsePictureAt(VideoByteCursor& cursor, int64_t pos, bool readExtension, Found& found) {
  // From the byte after the start code.
  if (!cursor.moveToByte(pos + 4)) return false;
  int b0 = cursor.readByte();
  int b1 = cursor.readByte();
  if (b0 < 0 || b1 < 0) return false;
  found = Found{pos, (b0 << 2) | (b1 >> 6), (b1 >> 3) & 7, kFramePicture};
  if (!readExtension) return true;
  if (cursor.readByte() < 0 || cursor.readByte() < 0) return false;
  // The extension follows the header closely; a start code that does not
  // come within this many bytes leaves the picture a frame.
  constexpr int64_t kExtensionSearchBytes = (1 << 16) - 1;
  switch (cursor.skipPastStartCode(kExtensionSearchBytes)) {
    case VideoByteCursor::Scan::DataEnded:
      return false;
    case VideoByteCursor::Scan::LimitReached:
      return true;
    case VideoByteCursor::Scan::Found:
      break;
  }
  const int code = cursor.readByte();
  if (code < 0) return false;
  if (code == 0xB5) {
    int e0 = cursor.readByte();
    cursor.readByte();
    int e2 = cursor.readByte();
    if (e0 >= 0 && (e0 >> 4) == 8 && e2 >= 0) found.structure = e2 & 3;
  }
  if (found.structure == 0) found.structure = kFramePicture;
  return true;
}

// Position of the next picture start code from the cursor in the scan
// direction, or -1.
int64_t nextPictureStart(VideoByteCursor& cursor, bool backward) {
  constexpr uint8_t kPictureCode = 0x00;
  if (backward) return cursor.stepBackToStartCode(kPictureCode) ? cursor.bytePosition() : -1;
  while (cursor.skipPastStartCode() == VideoByteCursor::Scan::Found) {
    const int code = cursor.readByte();
    if (code < 0) break;
    if (code == kPictureCode) return cursor.bytePosition() - 4;
  }
  return -1;
}

}  // namespace

bool findPicture(VideoByteCursor& cursor, Search what, int& foundType) {
  const bool backward = has(what, Search::Backward);
  const bool pair = has(what, Search::PairFields);
  // A first field waiting for its second.
  bool held = false;
  Found first;
  int64_t from = cursor.bytePosition();
  for (;;) {
    if (!cursor.moveToByte(from)) return false;
    const int64_t codePos = nextPictureStart(cursor, backward);
    if (codePos < 0) return false;
    // On damaged data the step back can come to rest on the start code it
    // left from; no earlier picture was found, rather than the same one again
    // and again.
    if (backward && codePos >= from) return false;
    Found here;
    if (!parsePictureAt(cursor, codePos, has(what, Search::ReadExtension), here)) return false;
    from = backward ? codePos : codePos + 4;

    Found picture = here;
    if (here.structure != kFramePicture && pair) {
      if (!held || first.temporalReference != here.temporalReference) {
        held = true;
        first = here;
        continue;
      }
      // The two fields of one frame: the frame starts at the earlier one and
      // takes its type.
      if (!backward) picture = first;
    }
    held = false;
    if (has(what, typeBit(picture.type))) {
      if (!cursor.moveToByte(picture.pos)) return false;
      foundType = picture.type;
      return true;
    }
  }
}

}  // namespace brivane::video
