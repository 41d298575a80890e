// SPDX-License-Identifier: GPL-2.0-or-later
// Linear-interpolation sample-rate converter in 15-bit fixed point.
#include "audio/Resampler.h"

#include <algorithm>
#include <cstring>

#include "audio/PullBuffer.h"

namespace brivane {

Resampler::Resampler(PullBuffer* source, double ratio)
    : m_source(source),
      m_step(static_cast<uint32_t>(1.0 / ratio * 32768.0 + 0.5)),
      m_outCapacity(static_cast<size_t>(ratio * kInput + 2)) {
  for (auto& in : m_in) in.assign(kInput, 0);
  // A step rounded down can give one sample more per round than the ratio
  // promises; keep room for it.
  const size_t most = static_cast<size_t>(kRound) * 32768u / std::max<uint32_t>(m_step, 1) + 2;
  m_outCapacity = std::max(m_outCapacity, most);
  for (auto& out : m_out) out.assign(m_outCapacity, 0);
}

size_t Resampler::produce(uint8_t* destination) {
  const int wanted = kInput - m_readOffset;
  const uint8_t* in = m_source->read(static_cast<size_t>(wanted) * 4);
  if (m_source->realBytes() == 0) return 0;
  for (int i = 0; i < wanted; ++i) {
    int16_t s[2];
    std::memcpy(s, in + 4 * i, 4);
    m_in[0][m_readOffset + i] = s[0];
    m_in[1][m_readOffset + i] = s[1];
  }
  const uint32_t start = m_time;
  const uint32_t end = start + static_cast<uint32_t>(kRound) * 32768u;
  size_t produced = 0;
  for (int c = 0; c < 2; ++c) {
    const int32_t* x = m_in[c].data();
    int16_t* out = m_out[c].data();
    size_t n = 0;
    for (uint32_t t = start; t < end && n < m_outCapacity; t += m_step) {
      const uint32_t i = t >> 15;
      const int32_t f = static_cast<int32_t>(t & 0x7FFF);
      int32_t v = ((32768 - f) * x[i] + f * x[i + 1] + 16384) >> 15;
      out[n++] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
      m_time = t + m_step;
    }
    produced = n;
  }
  m_consumed += kRound;
  m_time -= static_cast<uint32_t>(kRound) * 32768u;
  const int creep = static_cast<int>(m_time >> 15) - kGuard;
  if (creep != 0) {
    m_time -= static_cast<uint32_t>(creep) * 32768u;
    m_consumed += creep;
  }
  const int keep = kInput - m_consumed + kGuard;
  for (auto& ch : m_in)
    std::memmove(ch.data(), ch.data() + (m_consumed - kGuard), keep * sizeof(int32_t));
  m_readOffset = keep;
  m_consumed = kGuard;
  int16_t* dst = reinterpret_cast<int16_t*>(destination);
  for (size_t i = 0; i < produced; ++i) {
    dst[2 * i] = m_out[0][i];
    dst[2 * i + 1] = m_out[1][i];
  }
  return produced * 4;
}

}  // namespace brivane
