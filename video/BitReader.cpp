// SPDX-License-Identifier: GPL-2.0-or-later
// The bit window of the video decoder: refilling from chunks and the sequence_end filler.
#include "video/BitReader.h"

namespace brivane::video {

namespace {
constexpr uint8_t kSequenceEnd[4] = {0x00, 0x00, 0x01, 0xB7};
}

void BitReader::reset() {
  m_cache = 0;
  m_count = 0;
  m_ptr = m_end = nullptr;
  m_fed = 0;
  m_exhausted = false;
  m_fillPhase = 0;
}

void BitReader::restart(const uint8_t* data, size_t size) {
  reset();
  m_ptr = data;
  m_end = data + size;
}

bool BitReader::nextChunk() {
  const uint8_t* data = nullptr;
  size_t size = 0;
  while (m_source && m_source->nextChunk(data, size)) {
    if (size == 0) continue;
    m_ptr = data;
    m_end = data + size;
    m_exhausted = false;
    return true;
  }
  m_exhausted = true;
  return false;
}

void BitReader::refillSlowly() {
  // Byte by byte across the end of a chunk, then the sequence_end filler.
  while (m_count <= 56) {
    if (m_ptr == m_end && !m_exhausted) nextChunk();
    if (m_end - m_ptr >= 8) {
      refill();
    } else if (m_ptr != m_end) {
      m_cache |= static_cast<uint64_t>(*m_ptr++) << (56 - m_count);
      m_count += 8;
      ++m_fed;
    } else {
      m_cache |= static_cast<uint64_t>(kSequenceEnd[m_fillPhase]) << (56 - m_count);
      m_fillPhase = (m_fillPhase + 1) & 3;
      m_count += 8;
      ++m_fed;
    }
  }
}

void BitReader::nextStartCode() {
  alignToByte();
  while (peek(24) != 1) skip(8);
}

}  // namespace brivane::video
