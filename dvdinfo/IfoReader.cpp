// SPDX-License-Identifier: GPL-2.0-or-later
// Bounds-checked reading of the title table, the title set's attributes, its
// chapters and its program chains from DVD-Video IFO files.
#include "dvdinfo/IfoReader.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dvdinfo/DvdDisc.h"
#include "dvdinfo/DvdLibrary.h"

namespace brivane::dvd {

namespace {

constexpr size_t kSector = kSectorBytes;

// Big-endian reads that fail rather than run past the bytes they are given.
class IfoBytes {
 public:
  IfoBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  size_t size() const { return m_size; }
  bool has(size_t at, size_t count) const { return at <= m_size && count <= m_size - at; }
  uint8_t u8(size_t at) const { return m_data[at]; }
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(m_data[at] << 8 | m_data[at + 1]); }
  uint32_t u32(size_t at) const {
    return uint32_t{m_data[at]} << 24 | uint32_t{m_data[at + 1]} << 16 |
           uint32_t{m_data[at + 2]} << 8 | m_data[at + 3];
  }
  bool startsWith(const char* id) const {
    const size_t n = std::strlen(id);
    return has(0, n) && std::memcmp(m_data, id, n) == 0;
  }
  // The bytes from..to, or empty ones when they lie outside.
  IfoBytes slice(size_t from, size_t count) const {
    return has(from, count) ? IfoBytes(m_data + from, count) : IfoBytes(m_data, 0);
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

// A table that a sector pointer of the MAT at pointerAt addresses: its first
// eight bytes hold a count and the address of its last byte. The table as
// far as that last byte, which must lie in the file; nullopt when the
// pointer is 0 or the table does not fit.
std::optional<IfoBytes> table(const IfoBytes& file, size_t pointerAt) {
  if (!file.has(pointerAt, 4)) return std::nullopt;
  const uint64_t at = uint64_t{file.u32(pointerAt)} * kSector;
  if (at == 0 || !file.has(at, 8)) return std::nullopt;
  const uint64_t bytes = uint64_t{file.u32(at + 4)} + 1;
  if (bytes < 8 || !file.has(at, bytes)) return std::nullopt;
  return file.slice(at, bytes);
}

IfoTime timeAt(const IfoBytes& b, size_t at) {
  return {b.u8(at), b.u8(at + 1), b.u8(at + 2), b.u8(at + 3)};
}

// The fixed part of a program chain, up to and with its table offsets.
constexpr size_t kPgcHeadBytes = 0xEC;
constexpr size_t kCellPlaybackBytes = 24;

// The program chain at offset `at` of the program chain table `pgcit`; its
// program map and cells lie behind it in the same table.
std::optional<IfoPgc> parsePgc(const IfoBytes& pgcit, size_t at) {
  if (!pgcit.has(at, kPgcHeadBytes)) return std::nullopt;
  const IfoBytes pgc = pgcit.slice(at, pgcit.size() - at);
  IfoPgc out;
  const size_t programs = pgc.u8(2), cells = pgc.u8(3);
  for (size_t i = 0; i < out.audioControl.size(); ++i) out.audioControl[i] = pgc.u16(0x0C + 2 * i);
  for (size_t i = 0; i < out.subpControl.size(); ++i) out.subpControl[i] = pgc.u32(0x1C + 4 * i);
  for (size_t i = 0; i < out.palette.size(); ++i) out.palette[i] = pgc.u32(0xA4 + 4 * i);
  // A chain without programs or cells (a menu's, a dummy) plays nothing but
  // is no damage; offsets that a chain with them gives must hold them.
  if (programs == 0 || cells == 0) return out;
  const size_t mapAt = pgc.u16(0xE6), cellsAt = pgc.u16(0xE8);
  if (mapAt < kPgcHeadBytes || cellsAt < kPgcHeadBytes || !pgc.has(mapAt, programs) ||
      !pgc.has(cellsAt, cells * kCellPlaybackBytes))
    return std::nullopt;
  for (size_t i = 0; i < programs; ++i) out.programMap.push_back(pgc.u8(mapAt + i));
  for (size_t i = 0; i < cells; ++i) {
    const size_t c = cellsAt + i * kCellPlaybackBytes;
    IfoCell cell;
    cell.blockMode = static_cast<uint8_t>(pgc.u8(c) >> 6);
    cell.blockType = static_cast<uint8_t>((pgc.u8(c) >> 4) & 3);
    cell.playbackTime = timeAt(pgc, c + 4);
    cell.firstSector = pgc.u32(c + 8);
    cell.lastSector = pgc.u32(c + 20);
    out.cells.push_back(cell);
  }
  return out;
}

// VTS_PGCIT: 8-byte search pointers (category, offset of the chain) behind
// the table's head.
std::optional<std::vector<IfoPgc>> parsePgcit(const IfoBytes& pgcit) {
  const size_t count = pgcit.u16(0);
  if (!pgcit.has(8, count * 8)) return std::nullopt;
  std::vector<IfoPgc> pgcs;
  for (size_t i = 0; i < count; ++i) {
    std::optional<IfoPgc> pgc = parsePgc(pgcit, pgcit.u32(8 + 8 * i + 4));
    if (!pgc) return std::nullopt;
    pgcs.push_back(std::move(*pgc));
  }
  return pgcs;
}

// VTS_PTT_SRPT: an offset per title to its list of (program chain, program)
// pairs, each list running to the next one's start or the table's end.
std::optional<std::vector<std::vector<IfoPart>>> parsePttSrpt(const IfoBytes& ptt) {
  const size_t count = ptt.u16(0);
  if (count < 1 || count > 99 || !ptt.has(8, count * 4)) return std::nullopt;
  std::vector<std::vector<IfoPart>> titles(count);
  for (size_t t = 0; t < count; ++t) {
    const size_t from = ptt.u32(8 + 4 * t);
    const size_t to = t + 1 < count ? ptt.u32(8 + 4 * (t + 1)) : ptt.size();
    if (from < 8 + count * 4 || to < from || to > ptt.size()) return std::nullopt;
    for (size_t at = from; at + 4 <= to; at += 4)
      titles[t].push_back({ptt.u16(at), ptt.u16(at + 2)});
  }
  return titles;
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxIfoBytes) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

// The file of folder named `name` in any case; empty when there is none.
std::string findIgnoringCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0)
      return entry.path().string();
  return {};
}

// The IFO of title set `set` (its copy when backup) out of a disc image,
// through libdvdread's reading of the image's file system.
std::optional<std::vector<uint8_t>> readFromImage(const std::string& image, int set, bool backup) {
  DvdLibrary dvd(image);
  dvd_file_t* file = dvd.ok() ? DVDOpenFile(dvd.get(), set,
                                            backup ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE)
                              : nullptr;
  if (!file) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes;
  const ssize_t sectors = DVDFileSize(file);
  if (sectors > 0 && static_cast<size_t>(sectors) <= kMaxIfoBytes / kSector) {
    std::vector<uint8_t> read(static_cast<size_t>(sectors) * kSector);
    if (DVDReadBytes(file, read.data(), read.size()) == static_cast<ssize_t>(read.size()))
      bytes = std::move(read);
  }
  DVDCloseFile(file);
  return bytes;
}

// The IFO, else its backup, parsed by parse, from a folder or an image.
template <typename Info, typename Parse>
std::optional<Info> readIfoOrBackup(const std::string& folder, int set, Parse parse) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(folder, ec)) {
    for (bool backup : {false, true}) {
      const std::optional<std::vector<uint8_t>> bytes = readFromImage(folder, set, backup);
      if (!bytes) continue;
      if (std::optional<Info> info = parse(bytes->data(), bytes->size())) return info;
    }
    return std::nullopt;
  }
  char base[16];
  if (set == 0)
    std::snprintf(base, sizeof base, "VIDEO_TS");
  else
    std::snprintf(base, sizeof base, "VTS_%02d_0", set);
  for (const char* ext : {".IFO", ".BUP"}) {
    const std::string path = findIgnoringCase(folder, base + std::string(ext));
    if (path.empty()) continue;
    const std::optional<std::vector<uint8_t>> bytes = readFile(path);
    if (!bytes) continue;
    if (std::optional<Info> info = parse(bytes->data(), bytes->size())) return info;
  }
  return std::nullopt;
}

}  // namespace

std::optional<VmgInfo> parseVmgi(const uint8_t* data, size_t size) {
  const IfoBytes file(data, size);
  if (!file.startsWith("DVDVIDEO-VMG")) return std::nullopt;
  const std::optional<IfoBytes> tt = table(file, 0xC4);
  if (!tt) return std::nullopt;
  const size_t count = tt->u16(0);
  if (count < 1 || count > 99 || !tt->has(8, count * 12)) return std::nullopt;
  VmgInfo vmg;
  for (size_t i = 0; i < count; ++i)
    vmg.titles.push_back({tt->u8(8 + 12 * i + 6), tt->u8(8 + 12 * i + 7)});
  return vmg;
}

std::optional<VtsInfo> parseVtsi(const uint8_t* data, size_t size) {
  const IfoBytes file(data, size);
  // The attributes lie in the first sector, the tables' pointers too.
  if (!file.startsWith("DVDVIDEO-VTS") || !file.has(0, kSector)) return std::nullopt;
  VtsInfo vts;
  const size_t audioCount = std::min<size_t>(file.u16(0x202), 8);
  for (size_t i = 0; i < audioCount; ++i) {
    const size_t a = 0x204 + 8 * i;
    vts.audio.push_back({static_cast<uint8_t>(file.u8(a) >> 5),
                         static_cast<uint8_t>((file.u8(a) >> 2) & 3),
                         static_cast<uint8_t>(file.u8(a + 1) & 7), file.u16(a + 2)});
  }
  const size_t subCount = std::min<size_t>(file.u16(0x254), 32);
  for (size_t i = 0; i < subCount; ++i) {
    const size_t s = 0x256 + 6 * i;
    vts.subpictures.push_back({static_cast<uint8_t>(file.u8(s) & 3), file.u16(s + 2)});
  }
  const std::optional<IfoBytes> ptt = table(file, 0xC8);
  const std::optional<IfoBytes> pgcit = table(file, 0xCC);
  if (!ptt || !pgcit) return std::nullopt;
  auto titles = parsePttSrpt(*ptt);
  auto pgcs = parsePgcit(*pgcit);
  if (!titles || !pgcs) return std::nullopt;
  vts.titles = std::move(*titles);
  vts.pgcs = std::move(*pgcs);
  return vts;
}

std::optional<VmgInfo> readVmgi(const std::string& folder) {
  return readIfoOrBackup<VmgInfo>(folder, 0, parseVmgi);
}

std::optional<VtsInfo> readVtsi(const std::string& folder, int set) {
  if (set < 1 || set > 99) return std::nullopt;
  return readIfoOrBackup<VtsInfo>(folder, set, parseVtsi);
}

}  // namespace brivane::dvd
