// SPDX-License-Identifier: GPL-2.0-or-later
// Program-stream surgery for the playback tests.
#include "tests/support/MovieEdits.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/TestPaths.h"

namespace brivane::test {

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string writeMovie(const std::string& tag, const std::vector<uint8_t>& bytes) {
  std::string path = freshTempDir(tag) + "/" + tag + ".mpg";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The walk moves one byte at a time until it finds a 00 00 01 start code, then skips whole headers
// and packets. It stops when fewer than 6 bytes remain, because the id and the length could not be
// read.
void forEachPacket(std::vector<uint8_t>& b,
                   const std::function<void(uint8_t, uint8_t*, size_t)>& edit) {
  size_t i = 0;
  while (i + 6 <= b.size()) {
    if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) {
      ++i;
      continue;
    }
    const uint8_t id = b[i + 3];
    if (id == 0xBA) {  // pack header
      // Top bits 01 in byte 4 mark an MPEG-2 pack of 14 bytes plus stuffing, whose count is in the
      // low 3 bits of byte 13. For example, 0xFA skips 16 bytes. Any other pack is taken as MPEG-1
      // with a fixed 12 bytes.
      if ((b[i + 4] & 0xC0) == 0x40)
        i += 14 + (i + 13 < b.size() ? (b[i + 13] & 7) : 0);
      else
        i += 12;
      continue;
    }
    if (id == 0xB9) {  // end code
      i += 4;
      continue;
    }
    // Ids below 0xBB carry no length field here, so the scan moves on by one byte.
    if (id < 0xBB) {
      ++i;
      continue;
    }
    // The 16-bit length in bytes 4 and 5 counts what follows it, so 0x01 0x00 gives 6 + 256 = 262.
    // A packet cut short by the end of the buffer ends the walk without edit being called.
    const size_t size = 6 + (static_cast<size_t>(b[i + 4]) << 8 | b[i + 5]);
    if (i + size > b.size()) break;
    edit(id, &b[i], size);
    i += size;
  }
}

std::vector<uint8_t> withoutSound(std::vector<uint8_t> bytes) {
  forEachPacket(bytes, [](uint8_t id, uint8_t* p, size_t size) {
    if ((id >= 0xC0 && id <= 0xDF) || id == 0xBD) {
      // Changing the id byte to 0xBE keeps the packet length. Everything after the 6-byte start,
      // including the PES header, is filled with 0xFF.
      p[3] = 0xBE;
      std::memset(p + 6, 0xFF, size - 6);
    }
  });
  return bytes;
}

std::vector<uint8_t> withBlankVideo(std::vector<uint8_t> bytes) {
  forEachPacket(bytes, [](uint8_t id, uint8_t* p, size_t size) {
    // Only packets whose byte 6 starts with bits 10 are touched. The payload begins after 9 bytes
    // plus the header length in byte 8, so p[8] = 5 clears from offset 14.
    if (id < 0xE0 || id > 0xEF || (p[6] & 0xC0) != 0x80) return;
    const size_t payload = 9 + p[8];
    if (payload < size) std::memset(p + payload, 0, size - payload);
  });
  return bytes;
}

}  // namespace brivane::test
