// SPDX-License-Identifier: GPL-2.0-or-later
// Linear-interpolation sample-rate converter in 15-bit fixed point.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/PcmSource.h"

namespace brivane {

class PullBuffer;

// Converts 16-bit stereo PCM read from a pull buffer by ratio = output rate /
// input rate, each channel on its own, with the time kept in 15-bit fixed
// point. Input is taken in rounds of 4076 frames; 10 frames of history on
// each side carry the interpolation across rounds.
class Resampler : public PcmSource {
 public:
  Resampler(PullBuffer* source, double ratio);

  size_t produce(uint8_t* destination) override;
  size_t maxProduceBytes() const override { return 4 * m_outCapacity; }

  static constexpr int kInput = 4096;
  static constexpr int kGuard = 10;
  static constexpr int kRound = kInput - 2 * kGuard;

 private:
  PullBuffer* m_source;
  uint32_t m_step;
  size_t m_outCapacity;
  std::vector<int32_t> m_in[2];
  std::vector<int16_t> m_out[2];
  uint32_t m_time = kGuard * 32768u;
  int m_readOffset = kGuard;
  int m_consumed = kGuard;
};

}  // namespace brivane
