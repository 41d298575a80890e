// SPDX-License-Identifier: GPL-2.0-or-later
// Finding picture start codes forward or backward in the video bytes, by coding type, with the two
// fields of a frame counted as one picture.
#pragma once

#include <cstdint>

#include "video/BitSet.h"
#include "video/VideoByteCursor.h"

namespace brivane::video {

// What findPicture looks for, and how.
enum class Search : uint32_t {
  I = 1,  // the coding types wanted (D pictures count as I)
  B = 2,
  P = 4,
  AnyType = I | B | P,
  Backward = 8,
  PairFields = 0x10,     // the two fields of a frame count as one picture, at the first
  ReadExtension = 0x20,  // read the coding extension to tell fields from frames
};
template <>
struct IsBitSet<Search> : std::true_type {};

// Every picture, or the anchors before the cursor, with field pairs counted
// as one picture.
inline constexpr Search kAnyPicture = Search::AnyType | Search::PairFields | Search::ReadExtension;
inline constexpr Search kAnchorBefore =
    Search::I | Search::P | Search::Backward | Search::PairFields | Search::ReadExtension;

// Scans from the cursor for the next picture of a wanted type. Found: the
// cursor stands on its start code and foundType is its coding type. False
// when the data ends first (the cursor is then anywhere). The bit window is
// not touched.
bool findPicture(VideoByteCursor& cursor, Search what, int& foundType);

}  // namespace brivane::video
