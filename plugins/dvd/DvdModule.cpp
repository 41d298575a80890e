// SPDX-License-Identifier: GPL-2.0-or-later
// The input module for DVD-Video discs, folders and disc images: a title's
// cells, in the order played, read through libdvdread as one program stream.
#include <filesystem>
#include <string>

#include "dvdinfo/DvdDisc.h"
#include "plugin-api/mism.h"
#include "plugins/common/ModuleEntry.h"
#include "plugins/common/StreamScan.h"
#include "plugins/dvd/DvdStreams.h"
#include "plugins/dvd/TitleReader.h"

namespace {

using brivane::dvd::DvdDisc;
using brivane::dvd::TitleReader;
using Readers = brivane::mism::ReaderHandles<TitleReader>;

// Above the program-stream module's 5, which reads a VOB file as it stands.
constexpr uint32_t kPriority = 6;

brivane::mism::ModuleGlobals& g_module = brivane::mism::globals();
// The palette of the title last listed, in the host's order (0, Y, Cb, Cr),
// and the cell the module record points at: null while no title has one.
uint8_t g_palette[64];
const uint8_t* g_paletteCell = nullptr;
// The title the user chose in the stream scan, for the opens of the same
// path that follow it: they read "path#title=N".
std::string g_choicePath;
int g_choiceTitle = 0;

std::string withChosenTitle(const char* path) {
  if (g_choiceTitle > 0 && g_choicePath == path)
    return std::string(path) + "#title=" + std::to_string(g_choiceTitle);
  return path;
}

void setError(const std::string& text) { g_module.lastError.setCopy(text); }

uint8_t canOpen(const char* path, uint32_t* priority) {
  if (!path) return 0;
  // Only the names of a VIDEO_TS folder, and only when their IFO files can
  // be read: a lone VOB file stays with the program-stream module. A disc
  // image is ours whatever it holds, so that one without a DVD's folder gets
  // our message of what is wrong rather than none.
  const brivane::dvd::DvdPath named = brivane::dvd::parseDvdPath(path);
  if (named.name == brivane::dvd::DvdName::None) return 0;
  std::error_code ec;
  if (named.name == brivane::dvd::DvdName::Image) {
    if (!std::filesystem::is_regular_file(named.file, ec)) return 0;
  } else {
    DvdDisc disc;
    std::string error;
    if (!brivane::dvd::readDvdDisc(path, disc, &error) && disc.titles.empty()) return 0;
  }
  if (priority) *priority = kPriority;
  return 1;
}

MismHandle open(const char* path) {
  g_module.lastOpenSucceeded = false;
  if (!path) return 0;
  const std::string chosen = withChosenTitle(path);
  g_module.setOpenedPath(chosen.c_str());
  DvdDisc disc;
  std::string error;
  auto* reader = new TitleReader;
  if (!brivane::dvd::readDvdDisc(chosen, disc, &error) ||
      !reader->open(disc.path.folder, disc.title(), &error)) {
    delete reader;
    setError(error);
    return 0;
  }
  MismHandle h = Readers::table.add(reader);
  if (!h) {
    delete reader;
    setError("Too many DVD titles are open at once.");
    return 0;
  }
  g_module.lastOpenSucceeded = true;
  return h;
}

int32_t getStreams(MismStreamList* list, const char* path) {
  // A scan starts with no failure, so the host never shows an earlier file's.
  g_module.lastError.clear();
  if (!list || !path) return MISM_FAILED;
  list->count = 0;
  g_paletteCell = nullptr;
  g_choicePath.clear();
  g_choiceTitle = 0;
  DvdDisc disc;
  std::string error;
  TitleReader reader;
  if (!brivane::dvd::readDvdDisc(path, disc, &error)) {
    setError(error);
    return MISM_FAILED;
  }
  if (int title = brivane::dvd::chooseDvdTitle(disc, g_module.host)) {
    disc.chosen = title - 1;
    g_choicePath = path;
    g_choiceTitle = title;
  }
  if (!reader.open(disc.path.folder, disc.title(), &error)) {
    setError(error);
    return MISM_FAILED;
  }
  if (brivane::dvd::isScrambled(reader)) {
    setError(brivane::dvd::kEncryptedText);
    return MISM_FAILED;
  }
  brivane::mism::ScanResult scan;
  {
    brivane::mism::ParserWindow window(g_module.host);
    scan = brivane::mism::scanStreams(reader, g_module.host, &window);
  }
  const brivane::dvd::DvdTitle& title = disc.title();
  brivane::dvd::buildDvdStreamList(*list, title, scan, g_module.host);
  if (list->count <= 0) {
    setError("No video was found in " + std::string(path) + ".");
    return MISM_FAILED;
  }
  brivane::dvd::hostPalette(title, g_palette);
  if (!title.subpictures.empty()) g_paletteCell = g_palette;
  return MISM_DONE;
}

int32_t close(MismHandle handle) {
  TitleReader* r = Readers::table.remove(handle);
  if (!r) return MISM_FAILED;
  delete r;
  return MISM_DONE;
}

const brivane::mism::ModuleRecord kRecord{.name = brivane::dvd::kModuleName,
                                          .filter = "video_ts.ifo;vts_*_0.ifo;vts_*_1.vob;*.iso;",
                                          .fourcc = brivane::dvd::kFourccDvd,
                                          .subpictureColours = &g_paletteCell,
                                          .canOpen = canOpen,
                                          .open = open,
                                          .getStreams = getStreams,
                                          .close = close};

}  // namespace

BRIVANE_MISM_ENTRY_POINT(kRecord, TitleReader)
