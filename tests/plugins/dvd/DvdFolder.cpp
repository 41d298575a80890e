// SPDX-License-Identifier: GPL-2.0-or-later
// Copies and IFO facts of the DVD fixture folder.
#include "tests/plugins/dvd/DvdFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/TestPaths.h"

namespace brivane::test {

namespace {
uint32_t be16(const DiscBytes& b, size_t at) { return uint32_t{b.at(at)} << 8 | b.at(at + 1); }
uint32_t be32(const DiscBytes& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
}  // namespace

DiscBytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return DiscBytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const DiscBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string copyDvdFolder(const std::string& tag, const std::string& folderName) {
  const std::string to = freshTempDir(tag) + "/" + folderName;
  std::filesystem::copy(fixtureDir() + "dvd/VIDEO_TS", to);
  return to;
}

size_t pgcOffset(const DiscBytes& ifo, int pgcn) {
  // VTSI_MAT: sector of the program chain table at 0xCC; the table lists
  // 8-byte search pointers whose last four bytes are the chain's offset.
  const size_t table = size_t{be32(ifo, 0xCC)} * 2048;
  return table + be32(ifo, table + 8 + size_t(pgcn - 1) * 8 + 4);
}

std::vector<CellSectors> cellsOf(const DiscBytes& ifo, int pgcn) {
  const size_t pgc = pgcOffset(ifo, pgcn);
  const uint32_t cells = ifo.at(pgc + 3);
  const size_t playback = pgc + be16(ifo, pgc + 0xE8);
  std::vector<CellSectors> out;
  for (uint32_t c = 0; c < cells; ++c)
    out.push_back({be32(ifo, playback + c * 24 + 8), be32(ifo, playback + c * 24 + 20)});
  return out;
}

DiscBytes bytesOfCells(const DiscBytes& vob, const std::vector<CellSectors>& cells) {
  DiscBytes out;
  for (const CellSectors& c : cells)
    out.insert(out.end(), vob.begin() + c.first * 2048, vob.begin() + (c.last + 1) * 2048);
  return out;
}

DiscBytes readThroughModule(const MismRecord& module, const std::string& path) {
  DiscBytes out;
  MismHandle h = module.open(path.c_str());
  if (!h) return out;
  unsigned char buf[7000];  // not a whole number of sectors
  while (uint32_t n = module.read(h, buf, sizeof buf)) out.insert(out.end(), buf, buf + n);
  module.close(h);
  return out;
}

}  // namespace brivane::test
