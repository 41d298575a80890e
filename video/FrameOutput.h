// SPDX-License-Identifier: GPL-2.0-or-later
// Turning decoded pictures, in display order, into the output frames: whole or by fields, with
// timestamps, durations and film mode.
#pragma once

#include <cstdint>

#include "picture/FrameBuffer.h"
#include "picture/FramePool.h"
#include "video/MotionCompensation.h"
#include "video/PictureStore.h"

namespace brivane {

// Facts of one decoded picture, for display order and timestamps.
struct PictureInfo {
  int64_t pts27MHz = 0;  // 0 = none
  int64_t packetTime27MHz = 0;
  int32_t codingType = 0;
  int32_t progressiveFrame = 0;
  int32_t repeatFirstField = 0;
  int32_t structure = 0;
  int32_t topFieldFirst = 0;
};

namespace video {

// The structure code of a frame handed out: players only ask whether it is
// progressive (bit 1); the others are interlaced.
enum class FrameStructure : int32_t {
  Interlaced = 1,
  Progressive = kStructureProgressive,
  // A top field repeated from the picture before, waiting for the next
  // picture's bottom field.
  RepeatedTop = 4,
};

// A picture due for display. A null store: it was decoded straight into
// the frame being assembled.
struct DisplayedPicture {
  const PictureStore* store = nullptr;
  PictureInfo info;
};

// Always two frames from the pool: A, being assembled and handed out next,
// and B, which may already hold a field for the frame after it. The output is
// a sequence of top-field-first frames following the displayed field order.
class FrameOutput {
 public:
  // Gives the frames back; nothing is pending.
  void releaseFrames();
  void setPool(FramePool* pool) { m_pool = pool; }
  // A new run of frames: the first one takes both fields of its picture and
  // the clock starts at 0. film: progressive pictures are handed out once
  // each, 1.25 frame periods long.
  void restart(bool film);
  // True once a picture since restart() carried a time stamp: the clock,
  // and with it every frame's time from then on, follows the stream's
  // stamps. Before that it counts frame periods from 0.
  bool clockStamped() const { return m_clockStamped; }
  void setFramePeriod(double seconds) { m_framePeriod = seconds; }

  // Takes frames A and B from the pool where their slots are empty; false
  // when the pool has none.
  bool takeFrames();
  // The second frame of a repeated bottom field, handed out without
  // decoding; false when none waits.
  bool takePending(FrameBuffer*& frame);

  // Frame A's duration is set and, when it has the decoder's 4:2:0 layout,
  // B pictures may be decoded straight into it until endDirect.
  void beginDirect();
  void endDirect() { m_directWanted = false; }
  bool directWanted() const { return m_directWanted; }
  // Where the picture with these facts is decoded when it is shown at once:
  // frame A when it goes there whole and directly, else null (its store).
  const PlaneSet* directTargetFor(const PictureInfo& info, bool progressiveSequence) const;

  // Fills frame A (and B) from the picture and hands A out; B becomes A.
  FrameBuffer* output(const DisplayedPicture& picture, bool progressiveSequence);

 private:
  // How a picture is handed out, by its flags: the first four fill one
  // frame with the whole picture and nothing else.
  enum class Output {
    Progressive,
    Interlaced,
    Film,
    TopFirst,
    BottomFirst,
    TopFirstRepeated,
    BottomFirstRepeated
  };
  Output outputFor(const PictureInfo& info, bool progressiveSequence) const;
  static bool wholeFrame(Output o) {
    return o == Output::Progressive || o == Output::Interlaced || o == Output::Film ||
           o == Output::TopFirst;
  }
  // field: -1 whole, 0 top, 1 bottom
  static void copyPicture(const PictureStore& from, FrameBuffer& to, int field);
  static void copy(const DisplayedPicture& picture, FrameBuffer& to, int field);
  // Frame A takes the whole picture at the picture's time.
  void putWhole(const DisplayedPicture& picture, FrameStructure structure);
  // Frame A takes the picture's bottom field (and its top one when empty)
  // half a frame period before the picture's time.
  void putBottomFirst(const DisplayedPicture& picture, int64_t half27MHz);
  // The frame's timestamp: the picture's own moved by adjust, else the clock.
  int64_t stamp(const PictureInfo& info, int64_t adjust27MHz);
  FrameBuffer* takeFrame();

  FramePool* m_pool = nullptr;
  FrameBuffer* m_frameA = nullptr;
  FrameBuffer* m_frameB = nullptr;
  bool m_pending = false;
  // Frame A holds no field of the picture before: a bottom-field-first
  // picture fills both of its fields.
  bool m_empty = true;
  bool m_film = false;
  double m_framePeriod = 0.04;
  int64_t m_clock27MHz = 0;
  bool m_clockStamped = false;
  bool m_directWanted = false;
  PlaneSet m_directPlanes;
};

}  // namespace video
}  // namespace brivane
