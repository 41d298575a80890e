// SPDX-License-Identifier: GPL-2.0-or-later
// Small program streams and Video CD files built byte by byte, for the module
// tests: a few packets show each case better than a real movie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/ByteSource.h"

namespace brivane::test {

using Bytes = std::vector<unsigned char>;

// An MPEG-2 pack header (14 bytes, no stuffing).
void appendPack(Bytes& out);
// A packet of streamId with `payloadBytes` bytes of 0x55 behind a 3-byte
// MPEG-2 header without data (length = 3 + payload).
void appendPacket(Bytes& out, uint8_t streamId, uint32_t payloadBytes);
// A private stream 1 packet whose first payload byte is subStreamId.
void appendPrivate(Bytes& out, uint8_t subStreamId, uint32_t payloadBytes);
// Packs of one packet each: for every id, a pack header and a 2028-byte packet
// (2048 bytes per pack, as on a DVD). Ids 0x20-0x87 stand for sub-streams of
// 0xBD.
Bytes programStream(const std::vector<uint8_t>& ids);

// A RIFF "CDXA" file: "fmt " chunk of fmtBytes, then a data chunk with the
// payload cut into 2324-byte sectors (the last one padded with 0), each framed
// by 24 header bytes (0xAA) and 4 error-code bytes (0xEE). dataSizeDelta is
// added to the data size written in the header.
Bytes cdxaFile(const Bytes& payload, uint32_t fmtBytes = 16, int32_t dataSizeDelta = 0);

void writeFile(const std::string& path, const Bytes& bytes);

// A byte source over memory, for the scan without a file.
class MemorySource final : public mism::ByteSource {
 public:
  explicit MemorySource(Bytes bytes) : m_bytes(std::move(bytes)) {}
  uint32_t read(void* buffer, uint32_t count) override;
  bool seek(int64_t position) override;
  bool tell(int64_t& position) override;

 private:
  Bytes m_bytes;
  uint64_t m_at = 0;
};

}  // namespace brivane::test
