// SPDX-License-Identifier: GPL-2.0-or-later
// AC-3 frame decoder: one whole frame in, 1536 stereo sample frames out.
#pragma once

#include <atomic>
#include <cstdint>

namespace brivane {

// Decodes AC-3 frames on liba52 with a stereo downmix. A frame that fails its
// checksums, its header or any of its blocks comes out as silence: the call
// always fills the whole frame.
class Ac3Decoder {
 public:
  Ac3Decoder() = default;
  ~Ac3Decoder();
  Ac3Decoder(const Ac3Decoder&) = delete;
  Ac3Decoder& operator=(const Ac3Decoder&) = delete;

  // Creates the liba52 state once. False only when it cannot be created.
  bool init();

  // Decodes the frame at frameBytes (frameLength bytes, the size its header
  // gives) into out: 1536 interleaved stereo sample frames. Returns 6144, the
  // bytes written, in every case.
  int decodeFrame(int16_t* out, const uint8_t* frameBytes, int frameLength);

  // Frames that came out as silence since init, for damage reports.
  int rejectedFrames() const { return m_rejected.load(std::memory_order_relaxed); }

  // A sample as liba52 gives it with level 1 and bias 384 (384 + x for x in
  // [-1, 1)) to 16 bits, saturating from 385 up and below 383.
  static int16_t toSample(float biased);

  // Both checksums of a whole frame hold.
  static bool checksumsHold(const uint8_t* frame, int frameLength);

 private:
  void* m_state = nullptr;  // a52_state_t
  bool m_initialised = false;
  std::atomic<int> m_rejected{0};  // counted on the decoding thread
};

}  // namespace brivane
