// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the packet reader over arbitrary bytes, forwards and backwards.
#include <cstddef>
#include <cstdint>

#include "demux/PacketReader.h"
#include "fuzz/MemoryModule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brivane::StreamPair pair = fuzz::openMemoryStream(data, size);

  brivane::PacketReader reader;
  reader.bind(&pair);
  reader.resetTimeline();
  const uint8_t* payload = nullptr;
  brivane::PacketInfo info;
  uint64_t sum = 0;
  // Every call consumes bytes, so the count of packets is bounded by the size.
  for (size_t n = 0; n <= size && reader.nextPacketContinuous(payload, info); ++n) {
    if (info.payloadLength != brivane::PacketInfo::kSkippedLength)
      for (uint32_t i = 0; i < info.payloadLength; ++i)
        sum += payload[i];  // must lie in the buffer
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
