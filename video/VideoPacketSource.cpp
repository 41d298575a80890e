// SPDX-License-Identifier: GPL-2.0-or-later
// The elementary-stream packet source: fixed pieces of a bare video stream posing as packets.
#include "video/VideoPacketSource.h"

namespace brivane::video {

bool ElementaryStreamSource::setPosition(int64_t p) {
  if (!m_pair || !m_pair->module || !m_pair->handle || p < 0) return false;
  uint64_t u = static_cast<uint64_t>(p);
  return m_pair->module->seek(m_pair->handle, static_cast<uint32_t>(u),
                              static_cast<uint32_t>(u >> 32)) == MISM_DONE;
}

int64_t ElementaryStreamSource::position() const {
  if (!m_pair || !m_pair->module || !m_pair->handle) return -1;
  uint64_t p = 0;
  if (m_pair->module->tell(m_pair->handle, &p) != MISM_DONE) return -1;
  return static_cast<int64_t>(p);
}

int64_t ElementaryStreamSource::length() const {
  if (!m_pair || !m_pair->module || !m_pair->handle) return 0;
  return static_cast<int64_t>(m_pair->module->getLength(m_pair->handle));
}

bool ElementaryStreamSource::nextPacket(const uint8_t*& payload, PacketInfo& info, bool) {
  if (!m_pair || !m_pair->module || !m_pair->handle) return false;
  int64_t at = position();
  if (at < 0) return false;
  // Pieces start at multiples of the piece size, so that a backward search
  // finds the same boundaries as the forward reading.
  uint32_t want = kPieceBytes - static_cast<uint32_t>(at % kPieceBytes);
  m_buffer.resize(kPieceBytes);
  uint32_t got = m_pair->module->read(m_pair->handle, m_buffer.data(), want);
  if (got == 0) return false;
  payload = m_buffer.data();
  info = PacketInfo{};
  info.streamId = kStreamId;
  info.payloadLength = got;
  return true;
}

bool ElementaryStreamSource::pesStartBefore(uint32_t streamId) {
  if (streamId != kStreamId) return false;
  int64_t at = position();
  if (at < 0) return false;
  return setPosition(at - at % kPieceBytes);
}

}  // namespace brivane::video
