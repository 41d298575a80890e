// SPDX-License-Identifier: GPL-2.0-or-later
// DVD subpictures: assembling units from packets, parsing their commands and
// run-length bitmaps, and drawing them onto decoded pictures while they are due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "picture/FrameBuffer.h"

namespace brivane {

// One subtitle. Times are milliseconds on the packets' time line.
struct SubpictureUnit {
  std::vector<uint8_t> bitmap;  // width x height pixel values 0..3; emptied by conversion
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::unique_ptr<FrameBuffer> picture2048;  // Y, Cr, Cb, alpha at full resolution
  std::unique_ptr<FrameBuffer> picture4096;  // the same at 4:2:0, made when first drawn
  uint8_t colour[4] = {};                    // palette index per pixel value
  uint8_t alpha[4] = {};                     // 0 (transparent) .. 255 per pixel value
};

enum class SubpictureParse { kInvalid = -1, kIncomplete = 0, kComplete = 1 };

// Parses the collected bytes of one unit. The unit is incomplete while fewer
// bytes than its size field says have arrived. Invalid: fewer than 4 bytes,
// a control area outside the unit, a command sequence chain that points back
// before the control area or loops, a read past the unit, a display area
// whose second corner lies before the first, missing area, pixel offsets,
// start or stop, or run-length data running past the unit, and a display
// area that starts outside a frame of frameWidth x frameHeight or is larger
// than it (it could never be drawn, and its bitmap would cost up to 16 MB).
// unitTimeMs is added to the start and stop delays. On kComplete, unit holds
// the area, times, colours, alphas and the decoded bitmap.
SubpictureParse parseSubpictureUnit(const uint8_t* bytes, size_t count, int64_t unitTimeMs,
                                    SubpictureUnit& unit, int32_t frameWidth = 4096,
                                    int32_t frameHeight = 4096);

// Turns a parsed unit into its transparent picture: trims it to the box of
// visible pixels, made even in size without reaching outside the bitmap,
// looks the colours up in palette (16 entries of ignored, Y, Cb, Cr) and
// moves x and y by the trim. False (nothing to show) when no pixel is visible.
bool convertSubpictureUnit(SubpictureUnit& unit, const uint8_t palette[64]);

class SubpictureDecoder {
 public:
  // Units larger than this are dropped while collecting.
  static constexpr size_t kAssemblyBytes = 64000;
  // Units listed at once; a new one beyond this pushes out the oldest, as a
  // newer subtitle supersedes it. Each holds up to a frame's worth of pictures.
  static constexpr size_t kMaxUnits = 16;

  // Milliseconds of a 27 MHz time stamp (truncated); 0 stays "no time".
  static int64_t msFromPts(int64_t pts27MHz) { return pts27MHz / 27000; }

  // Copies 16 colours of 4 bytes (ignored, Y, Cb, Cr). Until called the
  // palette is all zero.
  void loadPalette(const uint8_t colours[64]);

  // The size of the frames drawn on: display areas that do not fit in it are
  // dropped. Until called, the largest DVD frame (720 x 576).
  void setFrameSize(int32_t width, int32_t height);

  // Adds one packet's payload (the bytes after the sub-stream id). timeMs is
  // the packet's presentation time, 0 when it has none: a packet with a time
  // starts a new unit, one without continues the unit being collected.
  // Returns -1 when the packet or the unit it completed was dropped, 0 while
  // the unit is incomplete, 1 when a unit was completed and listed.
  int addPacket(const uint8_t* payload, size_t length, int64_t timeMs);

  // Blends every unit due at timeMs onto frame (format 8) where it fits, and
  // forgets the units that have ended.
  void draw(FrameBuffer& frame, int64_t timeMs);

  // Forgets every unit and the unit being collected (on stop and seek).
  void clear();

  // The listed units, newest first.
  const std::list<SubpictureUnit>& units() const { return m_units; }
  // Units pushed out of the list before their end because too many were listed.
  uint64_t unitsPushedOut() const { return m_unitsPushedOut; }

 private:
  uint8_t m_palette[64] = {};
  int32_t m_frameWidth = 720;
  int32_t m_frameHeight = 576;
  uint64_t m_unitsPushedOut = 0;
  std::vector<uint8_t> m_collected;
  bool m_collecting = false;
  int64_t m_unitTimeMs = 0;
  std::list<SubpictureUnit> m_units;
};

}  // namespace brivane
