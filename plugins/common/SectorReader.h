// SPDX-License-Identifier: GPL-2.0-or-later
// The payload of a Video CD file: a RIFF "CDXA" file whose data chunk is a run
// of raw 2352-byte CD sectors, read as the concatenated 2324-byte user data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "plugins/common/ByteSource.h"

namespace brivane::mism {

// Where the sectors of an accepted file lie.
struct CdxaLayout {
  uint64_t dataStart = 0;    // file offset of sector 0
  uint32_t sectorCount = 0;  // whole sectors from the data start to the end of the file
};

// Checks the headers from the start of the file: "RIFF", any size, "CDXA",
// "fmt " with any size N and N bytes skipped unread, then "data", each chunk
// right behind the previous one. The data size is not trusted: copies that
// stopped early, rippers that never patched it and odd sizes are common, so
// the sectors are the whole 2352-byte sectors the file holds behind the data
// start. Moves the file position. False for any other layout or a file
// shorter than these headers.
bool readCdxaLayout(FILE* file, CdxaLayout& layout);

// Where whole raw 2352-byte sectors come from: the data chunk of a file, or a
// track read from a disc drive.
class RawSectors {
 public:
  virtual ~RawSectors() = default;
  virtual uint32_t count() const = 0;
  // Reads up to n sectors from sector first into out (room for n × 2352
  // bytes). Returns how many whole sectors it delivered: fewer at the end or
  // on a read error, 0 when not even the first could be read.
  virtual uint32_t read(uint32_t first, uint32_t n, unsigned char* out) = 0;
};

class SectorReader final : public ByteSource {
 public:
  static constexpr uint32_t kSectorBytes = 2352;
  static constexpr uint32_t kUserDataOffset = 24;   // behind sync, header and XA subheader
  static constexpr uint32_t kUserDataBytes = 2324;  // the error-detection code is dropped

  SectorReader() = default;
  ~SectorReader() override = default;
  SectorReader(const SectorReader&) = delete;
  SectorReader& operator=(const SectorReader&) = delete;

  // Takes the file (closed by this reader, also on failure) and checks its
  // layout; on success the reader stands at payload position 0 with sector 0
  // loaded.
  bool attach(FILE* file);
  // The same on sectors from elsewhere; false (and nothing kept) for null.
  bool attach(std::unique_ptr<RawSectors> sectors);
  bool open(const char* path);
  bool isOpen() const { return m_sectors != nullptr; }

  uint32_t read(void* buffer, uint32_t count) override;
  // Any position is accepted; at or beyond the end of the last sector a read
  // then delivers nothing (end of stream) until the next seek.
  bool seek(int64_t position) override;
  bool tell(int64_t& position) override;
  // sectorCount × 2324.
  uint64_t length() const { return uint64_t{m_layout.sectorCount} * kUserDataBytes; }
  const CdxaLayout& layout() const { return m_layout; }

 private:
  // Sectors are read in batches, so that reading a whole file costs one
  // read call per batch rather than one per sector.
  static constexpr uint32_t kBatchSectors = 28;

  // Makes `sector` current: from the batch when it is there, else by reading
  // a batch that starts with it. False behind the end or on a read error.
  bool loadSector(int64_t sector);
  const unsigned char* sectorData() const {
    return m_batch + (m_sector - m_batchFirst) * kSectorBytes;
  }

  std::unique_ptr<RawSectors> m_sectors;
  CdxaLayout m_layout;
  int64_t m_sector = -1;               // the current sector, -1 before the first
  uint32_t m_offset = kUserDataBytes;  // next byte within its user data
  bool m_loaded = false;               // the current sector's bytes are in the batch
  int64_t m_batchFirst = 0;            // sector of the batch's first bytes
  int64_t m_batchCount = 0;            // whole sectors in the batch
  unsigned char m_batch[kBatchSectors * kSectorBytes] = {};
};

}  // namespace brivane::mism
