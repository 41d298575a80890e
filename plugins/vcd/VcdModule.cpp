// SPDX-License-Identifier: GPL-2.0-or-later
// The input module for Video CD and Super Video CD .DAT files: the movie is
// the user data of the raw CD sectors in the file's data chunk.
#include <cstdio>
#include <string>

#include "plugin-api/mism.h"
#include "plugins/common/ByteSource.h"
#include "plugins/common/ModuleEntry.h"
#include "plugins/common/SectorReader.h"
#include "plugins/common/StreamScan.h"
#include "plugins/vcd/DiscImage.h"
#include "plugins/vcd/DiscTrack.h"

namespace {

using brivane::mism::SectorReader;
using Readers = brivane::mism::ReaderHandles<SectorReader>;

// The scan shares its failure text with the program-stream module.
constexpr const char* kCouldNotOpen = "NullMISM :: Couldn't open file";

brivane::mism::ModuleGlobals& g_module = brivane::mism::globals();

// A track of a disc in a drive is claimed without reading the drive, so
// that the scan can say what went wrong when the drive cannot be read.
bool isDiscTrack(const char* path, brivane::vcd::DiscPlace& place) {
  return path && brivane::vcd::needsRawRead(path, brivane::platform::kSystemMountTable, place);
}

uint8_t canOpen(const char* path, uint32_t* priority) {
  bool ok = false;
  if (FILE* f = brivane::mism::FileSource::openForReading(path)) {
    brivane::mism::CdxaLayout layout;
    ok = brivane::mism::readCdxaLayout(f, layout);
    std::fclose(f);
  }
  brivane::vcd::DiscPlace place;
  // A cue sheet (or the image beside one) is ours whatever it holds, so
  // that a wrong one is refused with what is wrong with it.
  if (!ok && path && !brivane::vcd::cueSheetFor(path).empty()) ok = true;
  if (!ok && !isDiscTrack(path, place)) return 0;
  if (priority) *priority = 5;
  return 1;
}

bool openReader(SectorReader& reader, const char* path, std::string& why) {
  const std::string cue = path ? brivane::vcd::cueSheetFor(path) : std::string();
  if (!cue.empty()) return brivane::vcd::openImageTrack(reader, cue, why);
  return path && brivane::vcd::openTrack(reader, path, brivane::platform::kSystemMountTable, why);
}

MismHandle open(const char* path) {
  g_module.setOpenedPath(path);
  g_module.lastOpenSucceeded = false;
  auto* reader = new SectorReader;
  std::string why;
  if (!openReader(*reader, path, why)) {
    delete reader;
    return 0;
  }
  MismHandle h = Readers::table.add(reader);
  if (!h) {
    delete reader;
    return 0;
  }
  g_module.lastOpenSucceeded = true;
  return h;
}

int32_t getStreams(MismStreamList* list, const char* path) {
  if (!list) return MISM_FAILED;
  g_module.lastError.clear();
  SectorReader reader;
  std::string why;
  if (!openReader(reader, path, why)) {
    // The reason a track could not be read from its disc, when there is one.
    if (why.empty())
      g_module.lastError.setFixed(kCouldNotOpen);
    else
      g_module.lastError.setCopy(why);
    return MISM_FAILED;
  }
  list->count = 0;
  // A Video CD track with several streams plays the first ones found.
  return brivane::mism::scanAndList(*list, reader, g_module.host,
                                    brivane::mism::ChoicePolicy::FirstFound)
             ? MISM_DONE
             : MISM_FAILED;
}

int32_t close(MismHandle handle) {
  SectorReader* r = Readers::table.remove(handle);
  if (!r) return MISM_FAILED;
  bool wasOpen = r->isOpen();
  delete r;
  return wasOpen ? MISM_DONE : MISM_FAILED;
}

const brivane::mism::ModuleRecord kRecord{.name = "VCD MISM",
                                          .filter = "*.dat;*.mpeg;*.cue;",
                                          .fourcc = MISM_FOURCC_VCD,
                                          .subpictureColours = nullptr,
                                          .canOpen = canOpen,
                                          .open = open,
                                          .getStreams = getStreams,
                                          .close = close};

}  // namespace

BRIVANE_MISM_ENTRY_POINT(kRecord, SectorReader)
