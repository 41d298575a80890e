// SPDX-License-Identifier: GPL-2.0-or-later
// Cuts the payload of an audio stream's packets into whole frames.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "demux/AudioHeader.h"

namespace brivane {

// One assembled frame, in a heap copy with a few zero bytes after its end (the
// AC-3 bit reader may look a word ahead).
struct AudioFrame {
  std::unique_ptr<uint8_t[]> bytes;
  int sizeBytes = 0;
  bool hasStamp = false;
  int64_t stamp27MHz = 0;  // presentation time on the reader's time line
  int samples = 0;         // sample frames it takes on the time line
  // Its stereo samples when it was decoded ahead of being placed; the frame
  // is then never decoded again.
  std::unique_ptr<int16_t[]> pcm;
};

using FrameList = std::list<AudioFrame>;

// Finds frame headers byte by byte and collects each frame's bytes, across
// packet boundaries. A frame inherits the time stamp of the packet in which its
// first header byte was found, when that packet had one and no earlier header
// was completed in it; start bytes that begin no header take no stamp.
class FrameAssembler {
 public:
  void setKind(AudioKind kind) { m_kind = kind; }
  AudioKind kind() const { return m_kind; }
  // Forgets any frame in progress, the sync state and the pending stamp.
  void reset();
  // Feeds one packet's payload with its time stamp (0 = none); complete frames
  // are appended to out.
  void feed(const uint8_t* payload, int length, int64_t pts27MHz, FrameList& out);

  // Sample frames an assembled frame takes on the time line. MPEG layer I
  // frames carry 384 samples and are counted so, not as 1152.
  static int frameSamples(AudioKind kind, const uint8_t* frame);

  static constexpr int kPaddingBytes = 8;

 private:
  // Copies what the frame in progress still misses, up to available bytes;
  // returns how many were taken.
  int fillFrame(const uint8_t* bytes, int available);
  // Each takes one header byte after the first; true once it completes a valid
  // header, the frame then being in progress.
  bool takeAc3HeaderByte(uint8_t b);
  bool takeMpegHeaderByte(uint8_t b);
  // Starts collecting a frame whose first headerBytes bytes are in m_frame;
  // it takes the pending stamp.
  void startFrame(int sizeBytes, int headerBytes);
  void finishFrame(FrameList& out);

  AudioKind m_kind = AudioKind::Mpeg;
  int m_syncState = 0;
  uint8_t m_frame[kMaxFrameBytes + kPaddingBytes] = {};
  int m_frameSize = 0;
  int m_missing = 0;
  bool m_inProgress = false;
  bool m_pendingHasStamp = false;
  int64_t m_pendingStamp = 0;
  bool m_frameHasStamp = false;
  int64_t m_frameStamp = 0;
};

}  // namespace brivane
