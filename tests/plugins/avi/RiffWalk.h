// SPDX-License-Identifier: GPL-2.0-or-later
// Reads an AVI file's structure back: its RIFF parts, every chunk of the
// movi lists and the three kinds of index, each checked against the chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::test {

struct AviChunk {
  uint64_t position;  // of the 8-byte header
  uint32_t id;
  uint32_t size;
};

struct AviLayout {
  std::string error;                    // empty when the file could be walked
  std::vector<std::string> riffKinds;   // "AVI ", "AVIX", ...
  std::vector<uint64_t> moviPositions;  // of each LIST movi header
  std::vector<AviChunk> chunks;         // data chunks of every movi list, in file order
  uint32_t avihTotalFrames = 0;
  uint32_t dmlhTotalFrames = 0;
  uint32_t videoLength = 0, audioLength = 0;  // strh lengths
  uint32_t videoHandler = 0;
  bool hasIdx1 = false;
  uint32_t idx1Entries = 0;
  uint32_t superIndexEntries[2] = {0, 0};
  uint32_t standardIndexEntries[2] = {0, 0};
  // Index entries that point at no chunk of their id and size.
  std::vector<std::string> indexFaults;
  uint32_t maxEntriesInOneIndex = 0;
};

AviLayout walkAvi(const std::string& path);

}  // namespace brivane::test
