// SPDX-License-Identifier: GPL-2.0-or-later
// Building small program streams and Video CD files for the module tests.
#include "tests/plugins/MediaBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace brivane::test {

// The pack header is always these 14 bytes.
void appendPack(Bytes& out) {
  // 00 00 01 BA, SCR 0 with its marker bits, mux rate, no stuffing.
  const unsigned char pack[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                  0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
  out.insert(out.end(), pack, pack + 14);
}

// The two length bytes count what follows them: 3 header bytes (0x81, 0x00 and a header-data
// length of 0) plus the payload, so 2025 payload bytes give 2028.
void appendPacket(Bytes& out, uint8_t streamId, uint32_t payloadBytes) {
  uint32_t length = 3 + payloadBytes;
  const unsigned char head[9] = {0x00,
                                 0x00,
                                 0x01,
                                 streamId,
                                 static_cast<unsigned char>(length >> 8),
                                 static_cast<unsigned char>(length),
                                 0x81,
                                 0x00,
                                 0x00};
  out.insert(out.end(), head, head + 9);
  out.insert(out.end(), payloadBytes, 0x55);
}

// The sub-stream id replaces the first payload byte, 9 bytes after the packet start; with an empty
// payload there is no byte to hold it.
void appendPrivate(Bytes& out, uint8_t subStreamId, uint32_t payloadBytes) {
  size_t at = out.size();
  appendPacket(out, 0xBD, payloadBytes);
  if (payloadBytes) out[at + 9] = subStreamId;
}

// Each pack is 2048 bytes: 14 of pack header, 9 of packet header and 2025 of payload.
Bytes programStream(const std::vector<uint8_t>& ids) {
  Bytes out;
  for (uint8_t id : ids) {
    appendPack(out);
    // Ids below 0xB9 are written as sub-streams inside private stream 1 (0xBD).
    if (id < 0xB9)
      appendPrivate(out, id, 2048 - 14 - 9);
    else
      appendPacket(out, id, 2048 - 14 - 9);
  }
  return out;
}

static void le32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes cdxaFile(const Bytes& payload, uint32_t fmtBytes, int32_t dataSizeDelta) {
  // Rounds up to whole sectors: 5000 bytes give (5000 + 2323) / 2324 = 3.
  size_t sectors = (payload.size() + 2323) / 2324;
  Bytes out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size is written as 0.
  le32(out, 0);
  out.insert(out.end(), {'C', 'D', 'X', 'A', 'f', 'm', 't', ' '});
  le32(out, fmtBytes);
  out.insert(out.end(), fmtBytes, 0x11);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  // Computed in int64 so that a negative delta can make the written size smaller than sectors *
  // 2352.
  le32(out, static_cast<uint32_t>(static_cast<int64_t>(sectors * 2352) + dataSizeDelta));
  for (size_t s = 0; s < sectors; ++s) {
    out.insert(out.end(), 24, 0xAA);
    size_t from = s * 2324;
    // Only the last sector takes fewer than 2324 payload bytes; the zeros at the next step fill it
    // up.
    size_t n = std::min<size_t>(2324, payload.size() - from);
    out.insert(out.end(), payload.begin() + static_cast<long>(from),
               payload.begin() + static_cast<long>(from + n));
    out.insert(out.end(), 2324 - n, 0x00);
    out.insert(out.end(), 4, 0xEE);
  }
  return out;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A file that cannot be opened is skipped without a report.
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

uint32_t MemorySource::read(void* buffer, uint32_t count) {
  // A position at or past the end leaves 0 bytes, so reads there return 0.
  uint64_t left = m_at < m_bytes.size() ? m_bytes.size() - m_at : 0;
  uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, count));
  if (n) std::memcpy(buffer, m_bytes.data() + m_at, n);
  m_at += n;
  return n;
}

bool MemorySource::seek(int64_t position) {
  // Any position from 0 up is accepted, even past the end.
  if (position < 0) return false;
  m_at = static_cast<uint64_t>(position);
  return true;
}

bool MemorySource::tell(int64_t& position) {
  position = static_cast<int64_t>(m_at);
  return true;
}

}  // namespace brivane::test
