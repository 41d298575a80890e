// SPDX-License-Identifier: GPL-2.0-or-later
// Dynamic range compressor: follows the level of 500-frame blocks and pulls it
// towards a curve.
#pragma once

#include <array>
#include <cstdint>

#include "audio/PcmSource.h"

namespace brivane {

class PullBuffer;

class RangeCompressor : public PcmSource {
 public:
  static constexpr int kBlockFrames = 500;
  static constexpr int kBlockBytes = kBlockFrames * 4;
  static constexpr int kPoints = 5;

  struct Point {
    float x, y;  // input and output level, dB
  };

  RangeCompressor() { reset(); }

  // Sets the stage read from; resets the curve and the gain.
  void setSource(PullBuffer* source);
  void setEnabled(bool on) { m_enabled = on; }
  bool enabled() const { return m_enabled; }
  // Applies level 0..49 (clamped) to the curve; the gain is kept.
  void setLevel(int level);

  // Reads 500 frames from the source and writes them, compressed when on.
  // Always 2000.
  size_t produce(uint8_t* destination) override;
  size_t maxProduceBytes() const override { return kBlockBytes; }

  // The pieces, for checking the numbers.
  static float blockLevel(const int16_t* frames, int count);
  float target(float level) const;
  float gain() const { return m_gain; }
  const std::array<Point, kPoints>& curve() const { return m_curve; }
  // Compresses one block in place as produce() does.
  void compress(int16_t* frames, int count);

 private:
  void reset();

  PullBuffer* m_source = nullptr;
  bool m_enabled = false;
  std::array<Point, kPoints> m_curve{};
  float m_gain = 0.0f;
};

}  // namespace brivane
