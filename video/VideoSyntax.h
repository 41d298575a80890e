// SPDX-License-Identifier: GPL-2.0-or-later
// The syntax decoder: the header loop, the three picture stores and their roles, and decoding whole
// pictures and field pairs.
#pragma once

#include <functional>

#include "video/BitReader.h"
#include "video/PictureHeader.h"
#include "video/PictureStore.h"
#include "video/SequenceHeader.h"
#include "video/SliceDecoder.h"

namespace brivane::video {

class VideoSyntax {
 public:
  enum class Header { Picture, SequenceEnd };
  enum Role { kForward = 0, kBackward = 1, kAuxiliary = 2 };

  BitReader& bits() { return m_bits; }
  void setIdct(IdctFunction idct) { m_idct = idct; }

  // Called after every picture header (with its extensions) is parsed,
  // second fields included.
  std::function<void(const PictureHeader&, bool secondField)> onPictureHeader;

  // Reads start codes until a picture header (with the extensions and user
  // data after it) has been parsed, or a sequence end code is met. Sequence
  // and group headers met on the way are parsed.
  // quiet: pass over slices without reporting them (scans that skip picture data).
  Header nextPictureHeader(bool quiet = false);

  // Decodes the picture whose header was parsed last; a field picture is
  // decoded together with the field that follows it. Anchors swap the
  // reference stores first. False when the picture could not be decoded at
  // all (no sequence header, unsupported chroma format, out of memory).
  bool decodePicture();

  const SequenceHeader& sequence() const { return m_seq; }
  SequenceHeader& sequence() { return m_seq; }
  const PictureHeader& picture() const { return m_pic; }
  const GroupOfPictures& group() const { return m_gop; }

  // The store holding a role, and whether it holds a decoded picture.
  const PictureStore& store(Role role) const { return m_stores[m_roles[role]]; }
  bool valid(Role role) const { return m_valid[m_roles[role]]; }
  // Forgets the references (random access starts afresh).
  void invalidateReferences();
  // Makes the stores fit the sequence's coded size.
  bool sizeStores();

  // A frame-sized place (coded size) for B frame pictures instead of the
  // auxiliary store, so that a picture shown at once needs no copy; null
  // for the store. Field pictures, and a place of another size, always go
  // to the store.
  void setBTarget(const PlaneSet* target) { m_bTarget = target; }
  // Whether the picture decoded last went to the B target (the auxiliary
  // store then holds no picture), and whether it is worth showing.
  bool decodedIntoBTarget() const { return m_intoBTarget; }
  bool bTargetValid() const { return m_bTargetValid; }

  // Slices of the last decoded picture abandoned because of errors.
  int sliceFaults() const { return m_sliceFaults; }
  // Whether the last decoded picture was missing a reference it needed.
  bool missingReference() const { return m_missingReference; }

 private:
  void parseExtensionsAndUserData();
  void decodePictureData(int target, bool secondField, const PlaneSet* place);

  BitReader m_bits;
  SequenceHeader m_seq;
  PictureHeader m_pic;
  GroupOfPictures m_gop;
  SliceDecoder m_slices;
  IdctFunction m_idct = nullptr;
  PictureStore m_stores[3];
  int m_roles[3] = {0, 1, 2};
  bool m_valid[3] = {false, false, false};
  bool m_pendingPicture = false;
  bool m_secondFieldExpected =
      false;  // a frame picture header read while a second field was expected
  int m_sliceFaults = 0;
  bool m_missingReference = false;
  int m_pictureNumber = 0;
  const PlaneSet* m_bTarget = nullptr;
  bool m_intoBTarget = false;
  bool m_bTargetValid = false;
};

}  // namespace brivane::video
