// SPDX-License-Identifier: GPL-2.0-or-later
// A buffer between a PCM consumer that reads blocks of any size and a source.
#include "audio/PullBuffer.h"

#include <algorithm>
#include <cstring>

namespace brivane {

PullBuffer::PullBuffer(PcmSource* source, size_t chunk, size_t count)
    : m_source(source), m_threshold(chunk * count), m_last(chunk) {
  m_buffer.resize(m_threshold + std::max(m_threshold, source->maxProduceBytes()));
}

uint8_t* PullBuffer::read(size_t k) {
  size_t held = m_fill - m_readPos;
  if (held < k) {
    std::memmove(m_buffer.data(), m_buffer.data() + m_readPos, held);
    m_fill = held;
    m_readPos = 0;
    // A reader asking for more than the threshold at once gets room for it
    // (once; the buffer then stays at that size).
    const size_t target = std::max(m_threshold, k);
    const size_t need = target + m_source->maxProduceBytes();
    if (m_buffer.size() < need) m_buffer.resize(need);
    while (!m_dry && m_fill < target) {
      m_last = m_source->produce(m_buffer.data() + m_fill);
      if (m_last == 0) m_dry = true;
      m_fill += m_last;
    }
    held = m_fill;
  }
  m_real = std::min(held, k);
  if (held < k) {
    // The source is dry: what it could not give is silence.
    std::memset(m_buffer.data() + m_fill, 0, k - held);
    m_fill = m_readPos + k;
  }
  uint8_t* out = m_buffer.data() + m_readPos;
  m_readPos += k;
  return out;
}

}  // namespace brivane
