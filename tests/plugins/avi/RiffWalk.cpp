// SPDX-License-Identifier: GPL-2.0-or-later
// Reads an AVI file's structure back and checks its indexes against its chunks.
#include "tests/plugins/avi/RiffWalk.h"

#include <cstring>
#include <fstream>
#include <map>
#include <utility>

namespace brivane::test {

namespace {

// Returns 0 for a read past the end, so a truncated file gives zeros instead of reading outside
// the buffer. The bytes are copied in host order, which matches the file's little-endian words on
// a little-endian machine.
uint32_t le32(const std::vector<uint8_t>& b, uint64_t at) {
  if (at + 4 > b.size()) return 0;
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
uint64_t le64(const std::vector<uint8_t>& b, uint64_t at) {
  return le32(b, at) | static_cast<uint64_t>(le32(b, at + 4)) << 32;
}
// Packs four characters the same way le32 reads them, so a fourcc in the file compares equal to cc
// of its text.
uint32_t cc(const char* s) {
  uint32_t v;
  std::memcpy(&v, s, 4);
  return v;
}
std::string text(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// superEntries holds, per stream, the position and size of each standard index named by a super
// index. firstMoviFourcc is the offset of the first list's movi fourcc, which idx1 offsets are
// relative to. strl counts stream lists seen so far, to tell which stream an indx belongs to.
struct Walker {
  Walker(const std::vector<uint8_t>& bytes, AviLayout& layout) : b(bytes), out(layout) {}
  const std::vector<uint8_t>& b;
  AviLayout& out;
  std::vector<std::pair<uint64_t, uint32_t>> superEntries[2];  // ix position, size
  uint64_t firstMoviFourcc = 0;
  uint64_t idx1At = 0, idx1Size = 0;
  int strl = 0;

  void list(uint64_t at, uint64_t end) {
    while (at + 8 <= end) {
      const uint32_t id = le32(b, at), size = le32(b, at + 4);
      // Chunks are padded to even length, so a 5-byte chunk is followed by the next header at data
      // + 6.
      const uint64_t data = at + 8, next = data + size + (size & 1);
      if (next > b.size()) {
        out.error = "chunk " + text(id) + " at " + std::to_string(at) + " runs past the end";
        return;
      }
      if (id == cc("LIST")) {
        const uint32_t kind = le32(b, data);
        // Only the first movi list sets the idx1 base; every movi list is walked for its chunks.
        if (kind == cc("movi")) {
          out.moviPositions.push_back(at);
          if (!firstMoviFourcc) firstMoviFourcc = data;
          movi(data + 4, next);
        } else {
          if (kind == cc("strl")) ++strl;
          list(data + 4, next);
        }
      } else if (id == cc("avih")) {
        // Offset 16 of avih holds the total frame count; in strh, offset 0 is the stream type, 4
        // the handler and 32 the length.
        out.avihTotalFrames = le32(b, data + 16);
      } else if (id == cc("strh")) {
        const bool video = le32(b, data) == cc("vids");
        (video ? out.videoLength : out.audioLength) = le32(b, data + 32);
        if (video) out.videoHandler = le32(b, data + 4);
      } else if (id == cc("dmlh")) {
        out.dmlhTotalFrames = le32(b, data);
      } else if (id == cc("indx")) {
        // An indx belongs to the most recent strl, so the first stream list gives stream 0. Its
        // entry count is at +4, and its 16-byte entries start at +24, each with a 64-bit position
        // and a 32-bit size.
        const int stream = strl - 1;
        const uint32_t n = le32(b, data + 4);
        out.superIndexEntries[stream] = n;
        for (uint32_t i = 0; i < n; ++i)
          superEntries[stream].push_back(
              {le64(b, data + 24 + 16 * i), le32(b, data + 24 + 16 * i + 8)});
      } else if (id == cc("idx1")) {
        idx1At = data;
        idx1Size = size;
        out.hasIdx1 = true;
      }
      at = next;
    }
  }

  void movi(uint64_t at, uint64_t end) {
    while (at + 8 <= end) {
      const uint32_t id = le32(b, at), size = le32(b, at + 4);
      const uint64_t next = at + 8 + size + (size & 1);
      if (next > b.size()) {
        out.error = "movi chunk at " + std::to_string(at) + " runs past the end";
        return;
      }
      // Standard index chunks inside movi are left out, so chunks holds only data chunks for the
      // indexes to match against.
      if (id != cc("ix00") && id != cc("ix01")) out.chunks.push_back({at, id, size});
      at = next;
    }
  }

  void check() {
    std::map<uint64_t, AviChunk> byPosition;
    for (const auto& c : out.chunks) byPosition[c.position] = c;
    // Records a fault unless a chunk with exactly this id and size starts at pos.
    auto expect = [&](const char* index, uint64_t pos, uint32_t id, uint32_t size) {
      auto it = byPosition.find(pos);
      if (it == byPosition.end() || it->second.id != id || it->second.size != size)
        out.indexFaults.push_back(std::string(index) + " entry at " + std::to_string(pos) + " (" +
                                  text(id) + ", " + std::to_string(size) + ")");
    };
    if (out.hasIdx1) {
      out.idx1Entries = static_cast<uint32_t>(idx1Size / 16);
      for (uint32_t i = 0; i < out.idx1Entries; ++i) {
        const uint64_t e = idx1At + 16 * i;
        // idx1 entries are 16 bytes: id, flags, offset relative to the movi fourcc, and size. An
        // offset of 4 therefore points at the chunk header right after the fourcc.
        expect("idx1", firstMoviFourcc + le32(b, e + 8), le32(b, e), le32(b, e + 12));
      }
    }
    for (int s = 0; s < 2; ++s) {
      for (const auto& [pos, size] : superEntries[s]) {
        const uint32_t id = le32(b, pos);
        // A super entry counts only if it points at this stream's ix chunk and its size equals
        // that chunk's size plus its 8-byte header.
        if (id != cc(s == 0 ? "ix00" : "ix01") || le32(b, pos + 4) + 8 != size) {
          out.indexFaults.push_back("super index entry at " + std::to_string(pos));
          continue;
        }
        const uint32_t n = le32(b, pos + 12), chunkId = le32(b, pos + 16);
        const uint64_t base = le64(b, pos + 20);
        out.standardIndexEntries[s] += n;
        if (n > out.maxEntriesInOneIndex) out.maxEntriesInOneIndex = n;
        for (uint32_t i = 0; i < n; ++i) {
          const uint64_t e = pos + 32 + 8 * i;
          // Standard entries are 8 bytes and point at chunk data, hence the -8 to reach the
          // header: base 1000 and offset 508 give a header at 1500. The top bit of the size is a
          // flag and is masked off.
          expect(s == 0 ? "ix00" : "ix01", base + le32(b, e) - 8, chunkId,
                 le32(b, e + 4) & 0x7FFFFFFF);
        }
      }
    }
  }
};

}  // namespace

// Reads the whole file and walks its RIFF parts one after another; walking stops at the first
// error. An empty or unreadable file gives no parts and no error.
AviLayout walkAvi(const std::string& path) {
  AviLayout out;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Walker w(b, out);
  uint64_t at = 0;
  while (at + 12 <= b.size() && out.error.empty()) {
    if (le32(b, at) != cc("RIFF")) {
      out.error = "no RIFF at " + std::to_string(at);
      break;
    }
    const uint32_t size = le32(b, at + 4);
    out.riffKinds.push_back(text(le32(b, at + 8)));
    if (at + 8 + size > b.size()) {
      out.error = "RIFF at " + std::to_string(at) + " runs past the end";
      break;
    }
    w.list(at + 12, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  // The parts must end exactly at the end of the file, counting their pad bytes.
  if (out.error.empty() && at != b.size()) out.error = "bytes after the last RIFF";
  // Indexes are checked only against a layout that walked cleanly.
  if (out.error.empty()) w.check();
  return out;
}

}  // namespace brivane::test
