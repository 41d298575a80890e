// SPDX-License-Identifier: GPL-2.0-or-later
// MPEG audio frame decoder: one whole frame in, 1152 stereo sample frames out.
#pragma once

#include <atomic>
#include <cstdint>

struct mpg123_handle_struct;

namespace brivane {

// Decodes MPEG audio (layers I to III) one frame at a time on libmpg123. The
// library keeps its state between frames (synthesis history, the layer III
// bit reservoir), so frames must come in stream order. A single-channel frame
// comes out with the same sample in both channels.
class CMPEGDec {
 public:
  CMPEGDec() = default;
  ~CMPEGDec();
  CMPEGDec(const CMPEGDec&) = delete;
  CMPEGDec& operator=(const CMPEGDec&) = delete;

  // Creates the decoding component. False when it cannot be created.
  bool init();

  // Decodes the frame at frameBytes into out: 1152 interleaved stereo sample
  // frames (4608 bytes). False when the frame is rejected (bad or unsupported
  // header, damaged data, too short); out may then hold nothing new.
  bool decodeFrame(int16_t* out, const uint8_t* frameBytes, int frameLength);

  // Frames rejected since init, for damage reports.
  int rejectedFrames() const { return m_rejected.load(std::memory_order_relaxed); }

 private:
  bool openFeed();
  // Drops whatever the component still buffers after a rejected frame, so the
  // next frame starts clean.
  void restartFeed();

  mpg123_handle_struct* m_handle = nullptr;
  int16_t m_mono[1152] = {};
  std::atomic<int> m_rejected{0};  // counted on the decoding thread
};

}  // namespace brivane
