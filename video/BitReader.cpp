// SPDX-License-Identifier: GPL-2.0-or-later
// The bit window of the video decoder: refilling from chunks and the sequence_end filler.
#include "video/BitReader.h"

#include "demux/StartCode.h"

namespace brivane::video {

namespace {
constexpr uint8_t kSequenceEnd[4] = {0x00, 0x00, 0x01, 0xB7};
}

void BitReader::reset() {
  m_cache = 0;
  m_count = 0;
  m_chunkStart = m_ptr = m_end = nullptr;
  m_fed = 0;
  m_exhausted = false;
  m_fillPhase = 0;
}

void BitReader::restart(const uint8_t* data, size_t size) {
  reset();
  m_chunkStart = m_ptr = data;
  m_end = data + size;
}

bool BitReader::nextChunk() {
  const uint8_t* data = nullptr;
  size_t size = 0;
  while (m_source && m_source->nextChunk(data, size)) {
    if (size == 0) continue;
    m_chunkStart = m_ptr = data;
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
  while (peek(24) != 1) {
    const size_t cached = static_cast<size_t>(m_count >> 3);
    if (m_exhausted || static_cast<size_t>(m_ptr - m_chunkStart) < cached) {
      // The cache holds filler or bytes of the chunk before: step over one.
      skip(8);
      continue;
    }
    // The cache's bytes are the ones just before m_ptr: search on from the
    // second of them in the chunk itself, and let the window start at the
    // prefix found, or at the last two bytes, which may begin one that the
    // next chunk completes.
    const uint8_t* from = m_ptr - cached + 1;
    const auto left = static_cast<size_t>(m_end - from);
    const size_t at = findStartCode(from, left);
    const uint8_t* next = at < left ? from + at : (left > 2 ? m_end - 2 : from);
    m_fed = m_fed + static_cast<uint64_t>(next - m_ptr);
    m_ptr = next;
    m_cache = 0;
    m_count = 0;
  }
}

}  // namespace brivane::video
