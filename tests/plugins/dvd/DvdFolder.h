// SPDX-License-Identifier: GPL-2.0-or-later
// Copies of the DVD fixture folder for a test to change, and the facts of its
// IFO files read byte by byte from the DVD-Video layout, apart from libdvdread,
// so that the module's reading is checked against a second reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin-api/mism.h"

namespace brivane::test {

using DiscBytes = std::vector<unsigned char>;

DiscBytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const DiscBytes& bytes);

// A copy of tests/fixtures/dvd/VIDEO_TS in a fresh folder, under the name
// folderName; returns the copy's path (without a trailing '/').
std::string copyDvdFolder(const std::string& tag, const std::string& folderName = "VIDEO_TS");

// A cell of a program chain: its first and last sector in the set's VOBs.
struct CellSectors {
  uint32_t first = 0, last = 0;
};

// Byte offset in a VTS IFO of program chain pgcn (from 1) and the sectors of
// its cells in the order listed.
size_t pgcOffset(const DiscBytes& vtsIfo, int pgcn);
std::vector<CellSectors> cellsOf(const DiscBytes& vtsIfo, int pgcn);
// The VOB bytes of the cells, in the order given.
DiscBytes bytesOfCells(const DiscBytes& vob, const std::vector<CellSectors>& cells);

// Everything a module's handle on path reads from position 0.
DiscBytes readThroughModule(const MismRecord& module, const std::string& path);

}  // namespace brivane::test
