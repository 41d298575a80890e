// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the packet reader over arbitrary bytes, forwards and backwards.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/PacketReader.h"

namespace {

// One in-memory stream behind a module record.
const uint8_t* g_data = nullptr;
uint64_t g_size = 0;
uint64_t g_pos = 0;

uint32_t memRead(MismHandle, void* buffer, uint32_t count) {
  uint64_t left = g_pos < g_size ? g_size - g_pos : 0;
  uint32_t n = static_cast<uint32_t>(count < left ? count : left);
  if (n) std::memcpy(buffer, g_data + g_pos, n);
  g_pos += n;
  return n;
}
int32_t memSeek(MismHandle, uint32_t low, uint32_t high) {
  g_pos = (static_cast<uint64_t>(high) << 32) | low;
  return MISM_DONE;
}
int32_t memTell(MismHandle, uint64_t* position) {
  *position = g_pos;
  return MISM_DONE;
}
uint64_t memLength(MismHandle) { return g_size; }

MismRecord makeModule() {
  MismRecord r;
  std::memset(&r, 0, sizeof r);
  r.size = sizeof r;
  r.version = MISM_VERSION;
  r.read = memRead;
  r.seek = memSeek;
  r.tell = memTell;
  r.getLength = memLength;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const MismRecord module = makeModule();
  g_data = data;
  g_size = size;
  g_pos = 0;
  brivane::StreamPair pair;
  pair.handle = 1;
  pair.module = &module;

  brivane::PacketReader reader;
  reader.bind(&pair);
  reader.resetTimeline();
  const uint8_t* payload = nullptr;
  brivane::PacketInfo info;
  uint64_t sum = 0;
  // Every call consumes bytes, so the count of packets is bounded by the size.
  for (size_t n = 0; n <= size && reader.nextPacketContinuous(payload, info); ++n) {
    if (info.payloadLength != brivane::PacketInfo::kSkippedLength)
      for (uint32_t i = 0; i < info.payloadLength; ++i) sum += payload[i];  // must lie in the buffer
  }
  (void)sum;

  int64_t middle = static_cast<int64_t>(size / 2);
  int64_t pack = reader.packStartBefore(middle);
  if (pack < 0 || pack > middle) __builtin_trap();
  reader.setPosition(middle);
  if (size > 0 && reader.pesStartBefore(data[0] | 0x80)) {
    if (reader.position() > middle) __builtin_trap();
    reader.nextPacket(payload, info);
  }
  return 0;
}
