// SPDX-License-Identifier: GPL-2.0-or-later
// Linear-interpolation sample-rate converter in 15-bit fixed point.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/PcmSource.h"

namespace brivane {

class PullBuffer;

// Converts 16-bit stereo PCM read from a pull buffer from one rate to
// another, each channel on its own, with the time kept in 15-bit fixed
// point. Input is taken in rounds of 4076 frames; 10 frames of history on
// each side carry the interpolation across rounds.
class Resampler : public PcmSource {
 public:
  Resampler(PullBuffer* source, int inputRateHz, int outputRateHz);

  size_t produce(uint8_t* destination) override;
  size_t maxProduceBytes() const override { return kStereoFrameBytes * m_outCapacity; }

  // One input frame in the fixed-point time.
  static constexpr int kFrameBits = 15;
  static constexpr uint32_t kFrameUnit = 1u << kFrameBits;
  static constexpr int kInput = 4096;
  static constexpr int kGuard = 10;
  static constexpr int kRound = kInput - 2 * kGuard;

  // The time between two output samples in kFrameUnit, rounded to nearest.
  static uint32_t stepFor(int inputRateHz, int outputRateHz);
  // Output frames made of inputFrames input frames: every step that starts
  // inside them gives one.
  static int64_t outputFramesOf(int64_t inputFrames, int inputRateHz, int outputRateHz);

 private:
  // Interpolates one round of both channels into m_out; returns the frames.
  size_t interpolate();
  // Moves the time and the input history on to the next round.
  void advanceRound();

  PullBuffer* m_source;
  uint32_t m_step;
  size_t m_outCapacity;
  std::vector<int32_t> m_in[2];
  std::vector<int16_t> m_out[2];
  uint32_t m_time = kGuard * kFrameUnit;
  int m_readOffset = kGuard;
  int m_consumed = kGuard;
};

}  // namespace brivane
