// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the Video CD sector reader: the CDXA headers, then reads and seeks
// driven by the input's own bytes, checked against the stream's length.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "plugins/common/SectorReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> copy(data, data + size);
  FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  if (!f) return 0;
  brivane::mism::SectorReader reader;
  if (!reader.attach(f)) return 0;
  const int64_t length = static_cast<int64_t>(reader.length());
  std::vector<uint8_t> buffer(70000);
  // Steps from the tail of the input: a seek target and a read size each.
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    int64_t target = (int64_t{data[i]} << 8 | data[i + 1]) * 37 - 100;
    uint32_t count = static_cast<uint32_t>(data[i + 2] << 8 | data[i + 3]);
    bool seeked = reader.seek(target);
    if (seeked != (target >= 0)) __builtin_trap();
    uint32_t got = reader.read(buffer.data(), count);
    int64_t expected = target < 0         ? -1
                       : target >= length ? 0
                                          : std::min<int64_t>(count, length - target);
    if (target >= 0 && int64_t{got} != expected) __builtin_trap();
    int64_t after = -1;
    reader.tell(after);
    if (target >= 0 && after != target + got) __builtin_trap();
  }
  return 0;
}
