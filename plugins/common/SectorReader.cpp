// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the user data of raw CD sectors in a RIFF "CDXA" file.
#include "plugins/common/SectorReader.h"

#include <algorithm>
#include <cstring>

namespace brivane::mism {

namespace {

uint32_t le32(const unsigned char* p) {
  // Little-endian, as RIFF sizes are stored.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool readExactly(FILE* f, void* buffer, size_t count) {
  // A short read counts as failure, so headers are never checked on partial data.
  return std::fread(buffer, 1, count, f) == count;
}

// The sectors of a RIFF "CDXA" file's data chunk.
class CdxaFileSectors final : public RawSectors {
 public:
  CdxaFileSectors(FILE* file, const CdxaLayout& layout) : m_file(file), m_layout(layout) {}
  // The sectors own the file from here on and close it when destroyed.
  ~CdxaFileSectors() override { std::fclose(m_file); }
  CdxaFileSectors(const CdxaFileSectors&) = delete;
  CdxaFileSectors& operator=(const CdxaFileSectors&) = delete;

  uint32_t count() const override { return m_layout.sectorCount; }
  uint32_t read(uint32_t first, uint32_t n, unsigned char* out) override {
    // Sector n starts at dataStart + n × 2352: with dataStart 44, sector 3 starts at 7100.
    off_t at =
        static_cast<off_t>(m_layout.dataStart + uint64_t{first} * SectorReader::kSectorBytes);
    if (fseeko(m_file, at, SEEK_SET) != 0) return 0;
    // fread counts whole 2352-byte items, so a torn sector at the end is not delivered.
    return static_cast<uint32_t>(std::fread(out, SectorReader::kSectorBytes, n, m_file));
  }

 private:
  FILE* m_file;
  CdxaLayout m_layout;
};

}  // namespace

bool readCdxaLayout(FILE* file, CdxaLayout& layout) {
  if (!file) return false;
  unsigned char head[20];
  if (fseeko(file, 0, SEEK_SET) != 0 || !readExactly(file, head, sizeof head)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "CDXA", 4) != 0 ||
      std::memcmp(head + 12, "fmt ", 4) != 0)
    return false;
  uint64_t formatBytes = le32(head + 16);
  // The format data is skipped unread, without an alignment byte for odd sizes.
  if (fseeko(file, static_cast<off_t>(20 + formatBytes), SEEK_SET) != 0) return false;
  unsigned char data[8];
  if (!readExactly(file, data, sizeof data) || std::memcmp(data, "data", 4) != 0) return false;
  // The data size is ignored, like the RIFF size: the file's length decides.
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  off_t end = ftello(file);
  if (end < 0) return false;
  // 28 is the 20 header bytes plus the 8 bytes of the "data" tag and size.
  layout.dataStart = 28 + formatBytes;
  uint64_t size = static_cast<uint64_t>(end);
  // Only whole sectors count: a file of 44 + 10 × 2352 + 100 bytes with dataStart 44 gives 10
  // sectors, and the 100 trailing bytes are dropped.
  uint64_t present =
      size > layout.dataStart ? (size - layout.dataStart) / SectorReader::kSectorBytes : 0;
  layout.sectorCount = static_cast<uint32_t>(std::min<uint64_t>(present, UINT32_MAX));
  return true;
}

bool SectorReader::open(const char* path) { return attach(FileSource::openForReading(path)); }

bool SectorReader::attach(FILE* file) {
  CdxaLayout layout;
  if (!file || !readCdxaLayout(file, layout)) {
    // The file is closed on this path too, so the caller never has to close it.
    if (file) std::fclose(file);
    m_sectors.reset();
    return false;
  }
  // This overload resets the layout with dataStart 0, so the file's real layout is stored again
  // right after it.
  if (!attach(std::make_unique<CdxaFileSectors>(file, layout))) return false;
  m_layout = layout;
  return true;
}

bool SectorReader::attach(std::unique_ptr<RawSectors> sectors) {
  m_sectors = std::move(sectors);
  if (!m_sectors) return false;
  m_layout = CdxaLayout{0, m_sectors->count()};
  // m_sector -1 with no sector loaded, so seek(0) below always loads sector 0.
  m_sector = -1;
  m_offset = kUserDataBytes;
  m_loaded = false;
  m_batchFirst = 0;
  m_batchCount = 0;
  seek(0);
  return true;
}

bool SectorReader::loadSector(int64_t sector) {
  m_sector = sector;
  m_loaded = false;
  // m_sector is set even when out of range, so tell still reports the requested position after a
  // seek past the end.
  if (sector < 0 || sector >= int64_t{m_layout.sectorCount}) return false;
  if (sector >= m_batchFirst && sector < m_batchFirst + m_batchCount) {
    m_loaded = true;
    return true;
  }
  // The batch is emptied before the read, so a failed read leaves no stale sectors that a later
  // hit could match.
  m_batchCount = 0;
  // A batch never reads past the last sector: with 100 sectors, loading sector 90 asks for 10.
  int64_t want = std::min<int64_t>(kBatchSectors, int64_t{m_layout.sectorCount} - sector);
  uint32_t got =
      m_sectors->read(static_cast<uint32_t>(sector), static_cast<uint32_t>(want), m_batch);
  if (got == 0) return false;
  m_batchFirst = sector;
  m_batchCount = static_cast<int64_t>(got);
  m_loaded = true;
  return true;
}

uint32_t SectorReader::read(void* buffer, uint32_t count) {
  if (!m_sectors) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t copied = 0;
  while (count > 0) {
    // Nothing to deliver behind the end, or after a sector that could not be
    // read: the previous sector's bytes must never come out again.
    if (!m_loaded) break;
    if (m_offset == kUserDataBytes) {
      int64_t next = m_sector + 1;
      if (next >= int64_t{m_layout.sectorCount}) break;  // stays at the end of the last sector
      if (!loadSector(next)) break;
      m_offset = 0;
    }
    // With m_offset 2300 and count 100, 24 bytes come from this sector and the loop moves on for
    // the remaining 76.
    uint32_t n = std::min(kUserDataBytes - m_offset, count);
    std::memcpy(out, sectorData() + kUserDataOffset + m_offset, n);
    m_offset += n;
    out += n;
    count -= n;
    copied += n;
  }
  return copied;
}

bool SectorReader::seek(int64_t position) {
  if (!m_sectors || position < 0) return false;
  // Position 5000 gives sector 2 and offset 352, since two sectors hold 4648 user bytes.
  int64_t sector = position / kUserDataBytes;
  uint32_t offset = static_cast<uint32_t>(position % kUserDataBytes);
  // A failed load leaves m_loaded false, which makes read deliver nothing until a later seek
  // succeeds.
  if (sector != m_sector || !m_loaded) loadSector(sector);
  m_offset = offset;
  return true;
}

bool SectorReader::tell(int64_t& position) {
  if (!m_sectors) return false;
  // Before any sector has been made current the position is 0, and otherwise it is counted in
  // user-data bytes, not file bytes.
  position = m_sector < 0 ? 0 : m_sector * int64_t{kUserDataBytes} + m_offset;
  return true;
}

}  // namespace brivane::mism
