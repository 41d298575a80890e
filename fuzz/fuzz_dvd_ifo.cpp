// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the DVD disc model: the input through both IFO parsers, then as an
// IFO file beside the fixture disc's other IFO and its VOB, read as the
// module reads it (title list, each title by name, the title set alone), then
// each title's streams, palette, selector text and a few reads through its
// sectors.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dvdinfo/DvdDisc.h"
#include "dvdinfo/IfoReader.h"
#include "plugins/dvd/DvdStreams.h"
#include "plugins/dvd/TitleReader.h"

namespace fs = std::filesystem;
using namespace brivane::dvd;

namespace {

std::vector<char> readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const void* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

struct Folder {
  fs::path dir;
  std::vector<char> vmg, vts;
  Folder() {
    const fs::path fixture = fs::path(FUZZ_FIXTURE_DIR) / "dvd" / "VIDEO_TS";
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir = base / ("brivane-fuzz-ifo-" + std::to_string(::getpid())) / "VIDEO_TS";
    fs::create_directories(dir);
    vmg = readAll(fixture / "VIDEO_TS.IFO");
    vts = readAll(fixture / "VTS_01_0.IFO");
    fs::remove(dir / "VTS_01_1.VOB");
    fs::create_symlink(fixture / "VTS_01_1.VOB", dir / "VTS_01_1.VOB");
  }
  ~Folder() { fs::remove_all(dir.parent_path()); }
};

void readTitle(const DvdDisc& disc) {
  const DvdTitle& title = disc.title();
  uint8_t palette[64];
  hostPalette(title, palette);
  (void)titleChoiceText(title);
  (void)title.lengthBytes();
  TitleReader reader;
  std::string error;
  if (!reader.open(disc.path.folder, title, &error)) return;
  std::vector<uint8_t> buffer(3 * 2048);
  const int64_t length = reader.length();
  for (int64_t at : {int64_t{0}, length / 2, length - 100, length}) {
    if (at < 0 || !reader.seek(at)) continue;
    const uint32_t got = reader.read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (got > buffer.size() || (at + got > length && length >= 0)) __builtin_trap();
  }
  (void)isScrambled(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  (void)parseVmgi(data, size);
  (void)parseVtsi(data, size);
  // The input takes the place of the IFO whose kind it claims; the other one
  // stays the fixture's.
  const bool isVmg = size >= 12 && std::memcmp(data, "DVDVIDEO-VMG", 12) == 0;
  const std::vector<char>& other = isVmg ? folder.vts : folder.vmg;
  writeAll(folder.dir / (isVmg ? "VIDEO_TS.IFO" : "VTS_01_0.IFO"), data, size);
  writeAll(folder.dir / (isVmg ? "VTS_01_0.IFO" : "VIDEO_TS.IFO"), other.data(), other.size());

  const std::string videoTs = (folder.dir / "VIDEO_TS.IFO").string();
  const std::string titleSet = (folder.dir / "VTS_01_0.IFO").string();
  DvdDisc disc;
  std::string error;
  if (readDvdDisc(videoTs, disc, &error)) {
    readTitle(disc);
    const size_t titles = disc.titles.size();
    for (size_t n = 1; n <= titles && n <= 4; ++n) {
      DvdDisc named;
      if (readDvdDisc(videoTs + "#title=" + std::to_string(n), named, &error)) readTitle(named);
    }
  }
  if (readDvdDisc(titleSet, disc, &error)) readTitle(disc);
  if (readDvdDisc((folder.dir / "VTS_01_1.VOB").string(), disc, &error)) readTitle(disc);
  return 0;
}
