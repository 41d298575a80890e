// SPDX-License-Identifier: GPL-2.0-or-later
// Linear-interpolation sample-rate converter in 15-bit fixed point.
#include "audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/PullBuffer.h"

namespace brivane {

namespace {
// The round's length in the fixed-point time.
constexpr uint32_t kRoundTime = static_cast<uint32_t>(Resampler::kRound) * Resampler::kFrameUnit;
}  // namespace

uint32_t Resampler::stepFor(int inputRateHz, int outputRateHz) {
  // The input advance per output frame in fixed point, rounded to nearest; for 44100 to 48000 it
  // is 0.91875 of kFrameUnit.
  return static_cast<uint32_t>(
      std::floor(static_cast<double>(kFrameUnit) * inputRateHz / outputRateHz + 0.5));
}

int64_t Resampler::outputFramesOf(int64_t inputFrames, int inputRateHz, int outputRateHz) {
  const double step = stepFor(inputRateHz, outputRateHz);
  // Rounded up, since a round emits a frame for every step that starts before its end.
  return static_cast<int64_t>(std::ceil(inputFrames * static_cast<double>(kFrameUnit) / step));
}

Resampler::Resampler(PullBuffer* source, int inputRateHz, int outputRateHz)
    : m_source(source), m_step(stepFor(inputRateHz, outputRateHz)) {
  const double ratio = static_cast<double>(outputRateHz) / inputRateHz;
  for (auto& in : m_in) in.assign(kInput, 0);
  // A step rounded down can give one sample more per round than the ratio
  // promises; keep room for it.
  const size_t most = static_cast<size_t>(kRoundTime / std::max<uint32_t>(m_step, 1)) + 2;
  // The larger of the ratio's estimate and the count the rounded step can reach, so interpolate()
  // never stops short at the capacity.
  m_outCapacity = std::max(static_cast<size_t>(ratio * kInput + 2), most);
  for (auto& out : m_out) out.assign(m_outCapacity, 0);
}

size_t Resampler::produce(uint8_t* destination) {
  // Only the frames not kept from the last round are read, into the slots after the kept history.
  const int wanted = kInput - m_readOffset;
  const uint8_t* in = m_source->read(static_cast<size_t>(wanted) * kStereoFrameBytes);
  // Returning 0 only when nothing real came passes the source's end on; a partly silent block is
  // still resampled.
  if (m_source->realBytes() == 0) return 0;
  for (int i = 0; i < wanted; ++i) {
    int16_t s[2];
    std::memcpy(s, in + kStereoFrameBytes * i, kStereoFrameBytes);
    m_in[0][m_readOffset + i] = s[0];
    m_in[1][m_readOffset + i] = s[1];
  }
  const size_t produced = interpolate();
  advanceRound();
  int16_t* dst = reinterpret_cast<int16_t*>(destination);
  for (size_t i = 0; i < produced; ++i) {
    dst[2 * i] = m_out[0][i];
    dst[2 * i + 1] = m_out[1][i];
  }
  return produced * kStereoFrameBytes;
}

size_t Resampler::interpolate() {
  constexpr int32_t kUnit = static_cast<int32_t>(kFrameUnit);
  const uint32_t start = m_time;
  const uint32_t end = start + kRoundTime;
  size_t produced = 0;
  for (int c = 0; c < 2; ++c) {
    const int32_t* x = m_in[c].data();
    int16_t* out = m_out[c].data();
    size_t n = 0;
    // Both channels start from the same time and take the same steps, so m_time ends the same
    // after each channel.
    for (uint32_t t = start; t < end && n < m_outCapacity; t += m_step) {
      const uint32_t i = t >> kFrameBits;
      const int32_t f = static_cast<int32_t>(t & (kFrameUnit - 1));
      // Weights x[i] by unit - f and x[i+1] by f, and adds half a unit before the shift to round
      // to nearest.
      int32_t v = ((kUnit - f) * x[i] + f * x[i + 1] + kUnit / 2) >> kFrameBits;
      out[n++] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
      m_time = t + m_step;
    }
    produced = n;
  }
  return produced;
}

void Resampler::advanceRound() {
  m_consumed += kRound;
  m_time -= kRoundTime;
  // Whole frames the time has run past the guard are consumed with the round.
  const int creep = static_cast<int>(m_time >> kFrameBits) - kGuard;
  if (creep != 0) {
    m_time -= static_cast<uint32_t>(creep) * kFrameUnit;
    m_consumed += creep;
  }
  // Keeps kGuard frames of history before the next unread frame; m_readOffset tells produce() to
  // fill in only after them.
  const int keep = kInput - m_consumed + kGuard;
  for (auto& ch : m_in)
    std::memmove(ch.data(), ch.data() + (m_consumed - kGuard), keep * sizeof(int32_t));
  m_readOffset = keep;
  m_consumed = kGuard;
}

}  // namespace brivane
