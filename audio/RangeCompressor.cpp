// SPDX-License-Identifier: GPL-2.0-or-later
// Dynamic range compressor: follows the level of 500-frame blocks and pulls it
// towards a curve.
#include "audio/RangeCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/PullBuffer.h"

namespace brivane {

void RangeCompressor::reset() {
  for (int i = 0; i < kPoints; ++i) {
    // The x points are evenly spaced below 0 dB: i = 0 gives -83.33 dB and i = 4 gives -16.67 dB.
    const float v = static_cast<float>((kPoints - i) * -16.666666);
    m_curve[i] = {v, v};
  }
  setLevel(5);
  m_gain = 0.0f;
}

void RangeCompressor::setSource(PullBuffer* source) {
  m_source = source;
  reset();
}

void RangeCompressor::setLevel(int level) {
  const int l = std::clamp(level, 0, 49);
  // y = x(1 - 0.02 l). Level 5 maps -83.33 dB to -75 dB; level 0 leaves y = x.
  for (auto& p : m_curve) p.y = static_cast<float>(p.x - l * 0.02 * p.x);
}

float RangeCompressor::blockLevel(const int16_t* frames, int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const int m = (frames[2 * i] + frames[2 * i + 1]) / 2;
    sum += static_cast<double>(m) * m;
  }
  double mean = count > 0 ? sum / count : 0.0;
  // Silence is given a mean square of 10 so that the logarithm stays finite. The divisor 2^30 is
  // 32768 squared, so a full-scale block comes out near 0 dB.
  if (mean == 0.0) mean = 10.0;
  return static_cast<float>(10.0 * std::log10(mean / 1073741824.0));
}

float RangeCompressor::target(float v) const {
  if (v >= 0.0f) return v;
  float px = -100.0f, py = -100.0f;
  for (int i = 0; i <= kPoints; ++i) {
    const float x = i < kPoints ? m_curve[i].x : 0.0f;
    const float y = i < kPoints ? m_curve[i].y : m_curve[kPoints - 1].y;
    // Interpolates between (-100, -100), the curve points and (0, the last y); levels below -100
    // dB are extrapolated from the first segment.
    if (x >= v) return py + (v - px) * (y - py) / (x - px);
    px = x;
    py = y;
  }
  return v;
}

void RangeCompressor::compress(int16_t* frames, int count) {
  const float level = blockLevel(frames, count);
  // Smoothing: each block moves the gain 5% of the way towards target minus level, in dB.
  m_gain = static_cast<float>(0.05 * (target(level) - level) + 0.95 * m_gain);
  // Converts dB to an amplitude factor: a gain of -6 dB gives about 0.5.
  const float factor = static_cast<float>(std::pow(10.0, m_gain * 0.05));
  for (int i = 0; i < 2 * count; ++i) {
    const float v = std::clamp(frames[i] * factor, -32767.0f, 32767.0f);
    frames[i] = static_cast<int16_t>(v);
  }
}

size_t RangeCompressor::produce(uint8_t* destination) {
  // PullBuffer pads with silence once its source is dry, so produce() never returns 0.
  const uint8_t* in = m_source->read(kBlockBytes);
  std::memcpy(destination, in, kBlockBytes);
  if (m_enabled) compress(reinterpret_cast<int16_t*>(destination), kBlockFrames);
  return kBlockBytes;
}

}  // namespace brivane
