// SPDX-License-Identifier: GPL-2.0-or-later
// The few tables of a DVD's IFO files that the disc model uses, read from
// their bytes with every offset and count checked against the file, so that
// a damaged or crafted IFO is refused rather than followed out of bounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivane::dvd {

// Files larger than this are no IFO: real ones hold a few hundred kB.
constexpr size_t kMaxIfoBytes = 16 * 1024 * 1024;

// A playing time as the IFO stores it: BCD hours, minutes, seconds, and the
// frame rate in the top two bits of frameU (3: 30 fps, else 25) above the
// BCD frames.
struct IfoTime {
  uint8_t hour = 0, minute = 0, second = 0, frameU = 0;
};

// One entry of the disc's title table.
struct IfoTitle {
  int titleSet = 0;  // VTS_xx_
  int vtsTitle = 0;  // the title's number within its set, from 1
};

// VIDEO_TS.IFO: the titles of the disc.
struct VmgInfo {
  std::vector<IfoTitle> titles;
};

struct IfoCell {
  uint8_t blockMode = 0;  // 1: first cell of a block
  uint8_t blockType = 0;  // 1: an angle block
  IfoTime playbackTime;
  uint32_t firstSector = 0;  // first and last sector in the set's title VOBs
  uint32_t lastSector = 0;
};

// A program chain: its programs (each the number of its first cell, from
// 1), its cells, which streams it plays, and its subpicture palette.
struct IfoPgc {
  std::vector<uint8_t> programMap;
  std::vector<IfoCell> cells;
  std::array<uint16_t, 8> audioControl{};  // bit 15: present; bits 10-8: stream number
  std::array<uint32_t, 32> subpControl{};  // bit 31: present; bits 28-24: stream for 4:3
  std::array<uint32_t, 16> palette{};      // 0x00YYCrCb
};

struct IfoAudio {
  uint8_t format = 0;    // 0 AC-3, 2 and 3 MPEG, 4 LPCM, 6 DTS
  uint8_t langType = 0;  // 1: langCode names the language
  uint8_t channels = 0;  // less one
  uint16_t langCode = 0;
};

struct IfoSubpicture {
  uint8_t langType = 0;
  uint16_t langCode = 0;
};

// A chapter of a set's title: program pgn of program chain pgcn, both from 1.
struct IfoPart {
  int pgcn = 0;
  int pgn = 0;
};

// VTS_xx_0.IFO: one title set's streams, titles and program chains.
struct VtsInfo {
  std::vector<IfoAudio> audio;               // at most 8
  std::vector<IfoSubpicture> subpictures;    // at most 32
  std::vector<std::vector<IfoPart>> titles;  // the chapters of each title of the set
  std::vector<IfoPgc> pgcs;                  // numbered from 1
};

// Read the IFO's bytes; nullopt when they are not such an IFO or any table
// that is read lies outside them or contradicts itself.
std::optional<VmgInfo> parseVmgi(const uint8_t* data, size_t size);
std::optional<VtsInfo> parseVtsi(const uint8_t* data, size_t size);

// The IFO file of folder for title set `set` (0: VIDEO_TS), in any case of
// its name; its .BUP copy when the IFO is missing or damaged. nullopt when
// neither can be read. A folder that is a file is read as a disc image.
std::optional<VmgInfo> readVmgi(const std::string& folder);
std::optional<VtsInfo> readVtsi(const std::string& folder, int set);

}  // namespace brivane::dvd
