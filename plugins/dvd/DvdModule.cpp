// SPDX-License-Identifier: GPL-2.0-or-later
// The input module for DVD-Video discs and folders: a title's cells, in the
// order played, read through libdvdread as one program stream.
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin-api/mism.h"
#include "plugins/common/HandleTable.h"
#include "plugins/common/ModuleHost.h"
#include "plugins/common/StreamScan.h"
#include "plugins/dvd/DvdDisc.h"
#include "plugins/dvd/DvdStreams.h"
#include "plugins/dvd/TitleReader.h"

namespace {

using brivane::dvd::DvdDisc;
using brivane::dvd::TitleReader;

// Above the program-stream module's 5, which reads a VOB file as it stands.
constexpr uint32_t kPriority = 6;

brivane::mism::ModuleHost g_host;
MismIdentity g_identity;
// Two texts in turn: each failure gets a text at a new address, so that a
// host comparing lastError before and after a call sees a repeated failure.
// A stream scan starts with none, so the host never shows an earlier file's.
std::string g_errors[2];
int g_errorSlot = -1;
bool g_hasError = false;
char g_openedPath[4096];
bool g_lastOpenSucceeded = false;
brivane::mism::HandleTable<TitleReader> g_readers;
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

void setError(const std::string& text) {
  g_errorSlot = g_errorSlot == 0 ? 1 : 0;
  g_errors[g_errorSlot] = text;
  g_hasError = true;
}

uint8_t canOpen(const char* path, uint32_t* priority) {
  if (!path) return 0;
  // Only the names of a VIDEO_TS folder, and only when their IFO files can
  // be read: a lone VOB file stays with the program-stream module.
  if (brivane::dvd::parseDvdPath(path).name == brivane::dvd::DvdName::None) return 0;
  DvdDisc disc;
  std::string error;
  if (!brivane::dvd::readDvdDisc(path, disc, &error) && disc.titles.empty()) return 0;
  if (priority) *priority = kPriority;
  return 1;
}

MismHandle open(const char* path) {
  g_lastOpenSucceeded = false;
  if (!path) return 0;
  const std::string chosen = withChosenTitle(path);
  std::snprintf(g_openedPath, sizeof g_openedPath, "%s", chosen.c_str());
  DvdDisc disc;
  std::string error;
  auto* reader = new TitleReader;
  if (!brivane::dvd::readDvdDisc(chosen, disc, &error) ||
      !reader->open(disc.path.folder, disc.title(), &error)) {
    delete reader;
    setError(error);
    return 0;
  }
  MismHandle h = g_readers.add(reader);
  if (!h) {
    delete reader;
    setError("Too many DVD titles are open at once.");
    return 0;
  }
  g_lastOpenSucceeded = true;
  return h;
}

uint32_t read(MismHandle handle, void* buffer, uint32_t count) {
  TitleReader* r = g_readers.find(handle);
  return r && buffer ? r->read(buffer, count) : 0;
}

int32_t seek(MismHandle handle, uint32_t low, uint32_t high) {
  TitleReader* r = g_readers.find(handle);
  if (!r) return MISM_FAILED;
  return r->seek(static_cast<int64_t>((uint64_t{high} << 32) | low)) ? MISM_DONE : MISM_FAILED;
}

int32_t tell(MismHandle handle, uint64_t* position) {
  TitleReader* r = g_readers.find(handle);
  int64_t at = 0;
  if (!r || !position || !r->tell(at)) return MISM_FAILED;
  *position = static_cast<uint64_t>(at);
  return MISM_DONE;
}

int32_t getStreams(MismStreamList* list, const char* path) {
  g_hasError = false;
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
  if (int title = brivane::dvd::chooseDvdTitle(disc, g_host)) {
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
    brivane::mism::ParserWindow window(g_host);
    scan = brivane::mism::scanStreams(reader, g_host, &window);
  }
  const brivane::dvd::DvdTitle& title = disc.title();
  brivane::dvd::buildDvdStreamList(*list, title, scan, g_host);
  if (list->count <= 0) {
    setError("No video was found in " + std::string(path) + ".");
    return MISM_FAILED;
  }
  brivane::dvd::hostPalette(title, g_palette);
  if (!title.subpictures.empty()) g_paletteCell = g_palette;
  return MISM_DONE;
}

int32_t close(MismHandle handle) {
  TitleReader* r = g_readers.remove(handle);
  if (!r) return MISM_FAILED;
  delete r;
  return MISM_DONE;
}

const char* lastError() { return g_hasError ? g_errors[g_errorSlot].c_str() : nullptr; }
const char* openedName() { return g_openedPath; }
const char* status() { return g_lastOpenSucceeded ? "Normal" : "Idle"; }

uint64_t getLength(MismHandle handle) {
  TitleReader* r = g_readers.find(handle);
  return r ? static_cast<uint64_t>(r->length()) : 0;
}

void setHost(const MismHostInfo* info) {
  g_host.set(info);
  g_identity.size = sizeof(MismIdentity);
  g_identity.fourcc = brivane::dvd::kFourccDvd;
}

void shutdown() {}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t rvGetMism(MismRecord* record) {
  if (!record) return 0;
  record->size = sizeof(MismRecord);
  record->version = MISM_VERSION;
  record->kind = 1;
  record->subpictureColours = &g_paletteCell;
  record->identity = &g_identity;
  // Only up to the terminating NUL: the bytes behind keep what the host had.
  std::strcpy(record->name, brivane::dvd::kModuleName);
  std::strcpy(record->filter, "video_ts.ifo;vts_*_0.ifo;vts_*_1.vob;");
  record->canOpen = canOpen;
  record->open = open;
  record->read = read;
  record->seek = seek;
  record->tell = tell;
  record->getStreams = getStreams;
  record->close = close;
  record->lastError = lastError;
  record->openedName = openedName;
  record->status = status;
  record->getLength = getLength;
  record->setHost = setHost;
  record->shutdown = shutdown;
  return 0;
}
