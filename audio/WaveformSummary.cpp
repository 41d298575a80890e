// SPDX-License-Identifier: GPL-2.0-or-later
// The outline of a sound track, filled in while the sound is read.
#include "audio/WaveformSummary.h"

#include <algorithm>

namespace brivane {

// A binFrames of 0 becomes 1, so the modulo and division in serves and points never divide by
// zero.
WaveformSummary::WaveformSummary(uint32_t rateHz, uint32_t binFrames)
    : m_rateHz(rateHz), m_binFrames(binFrames > 0 ? binFrames : 1) {}

uint64_t WaveformSummary::framesReady() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_frames;
}

bool WaveformSummary::complete() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_complete;
}

bool WaveformSummary::serves(uint64_t firstFrame, uint64_t samplesPerPoint) const {
  // No lock is taken because m_binFrames is const. With 256-frame bins, 1024 frames from frame 512
  // passes, but starting at frame 300 fails.
  return samplesPerPoint > 0 && samplesPerPoint % m_binFrames == 0 && firstFrame % m_binFrames == 0;
}

std::vector<WavePoint> WaveformSummary::points(uint64_t firstFrame, uint64_t samplesPerPoint,
                                               size_t maxPoints) const {
  std::vector<WavePoint> out;
  if (!serves(firstFrame, samplesPerPoint)) return out;
  // For example, 1024 / 256 gives 4 bins per point.
  const uint64_t binsPerPoint = samplesPerPoint / m_binFrames;
  std::lock_guard<std::mutex> g(m_lock);
  // The bin count is taken under the lock, so the loop sees one consistent length while the
  // builder appends.
  const uint64_t total = m_bins.size();
  for (uint64_t bin = firstFrame / m_binFrames; bin < total && out.size() < maxPoints;
       bin += binsPerPoint) {
    // A fresh point has min > max, so a point whose bins are all silent stays marked silent.
    WavePoint p;
    // The last point is cut to the bins that exist: with 10 bins, a point starting at bin 8 with 4
    // bins per point covers bins 8 and 9.
    const uint64_t end = std::min(total, bin + binsPerPoint);
    for (uint64_t b = bin; b < end; ++b) widen(p, m_bins[b]);
    out.push_back(p);
  }
  return out;
}

void WaveformSummary::append(const WavePoint* bins, size_t count, uint64_t frames) {
  std::lock_guard<std::mutex> g(m_lock);
  m_bins.insert(m_bins.end(), bins, bins + count);
  // Frames are counted on their own because the last bin may be short.
  m_frames += frames;
}

void WaveformSummary::finish() {
  std::lock_guard<std::mutex> g(m_lock);
  m_complete = true;
}

}  // namespace brivane
