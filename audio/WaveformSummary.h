// SPDX-License-Identifier: GPL-2.0-or-later
// The outline of a sound track: the lowest and highest sample of each run of
// sample frames, filled in while the sound is read and read while it fills.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace brivane {

// The lowest and highest of the 16-bit samples of both channels over a run
// of frames. A run without sound has min > max.
struct WavePoint {
  int16_t min = INT16_MAX;
  int16_t max = INT16_MIN;
  bool operator==(const WavePoint&) const = default;
};

// Min and max per bin of binFrames stereo frames from the start of the range
// read. Coarser points are made from whole bins; points finer than a bin, or
// not aligned on one, need the range read again into a summary with smaller
// bins. At 256 frames a bin, two hours at 48 kHz take 1.35 M bins, 5.4 MB.
//
// One thread appends (the builder); any thread reads what is there so far.
class WaveformSummary {
 public:
  static constexpr uint32_t kDefaultBinFrames = 256;

  WaveformSummary(uint32_t rateHz, uint32_t binFrames = kDefaultBinFrames);

  uint32_t rateHz() const { return m_rateHz; }
  uint32_t binFrames() const { return m_binFrames; }
  // Stereo frames summed so far (all of the range's once complete()).
  uint64_t framesReady() const;
  // The whole range has been read; no more bins come.
  bool complete() const;

  // Whether points of samplesPerPoint frames starting at firstFrame can be
  // made from the bins: both whole multiples of binFrames.
  bool serves(uint64_t firstFrame, uint64_t samplesPerPoint) const;
  // The points of samplesPerPoint frames from firstFrame on, as far as the
  // sound read so far reaches, at most maxPoints of them. The last point
  // may cover fewer frames (the end of the sound). Empty unless serves().
  std::vector<WavePoint> points(uint64_t firstFrame, uint64_t samplesPerPoint,
                                size_t maxPoints) const;

  // The builder's side: bins in order, the last one possibly short, then
  // finish() once the sound has ended.
  void append(const WavePoint* bins, size_t count, uint64_t frames);
  void finish();

 private:
  const uint32_t m_rateHz;
  const uint32_t m_binFrames;
  mutable std::mutex m_lock;
  // In blocks of their own: growing never copies the bins or holds twice
  // their room.
  std::deque<WavePoint> m_bins;
  uint64_t m_frames = 0;
  bool m_complete = false;
};

// Widens a by the samples of b.
inline void widen(WavePoint& a, const WavePoint& b) {
  if (b.min < a.min) a.min = b.min;
  if (b.max > a.max) a.max = b.max;
}

}  // namespace brivane
