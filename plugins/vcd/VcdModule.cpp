// SPDX-License-Identifier: GPL-2.0-or-later
// The input module for Video CD and Super Video CD .DAT files: the movie is
// the user data of the raw CD sectors in the file's data chunk.
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin-api/mism.h"
#include "plugins/common/ByteSource.h"
#include "plugins/common/HandleTable.h"
#include "plugins/common/ModuleHost.h"
#include "plugins/common/SectorReader.h"
#include "plugins/common/StreamScan.h"
#include "plugins/vcd/DiscTrack.h"

namespace {

using brivane::mism::SectorReader;

// The scan shares its failure text with the program-stream module.
constexpr const char* kCouldNotOpen = "NullMISM :: Couldn't open file";

brivane::mism::ModuleHost g_host;
MismIdentity g_identity;
const char* g_lastError = nullptr;
std::string g_discFailure;  // g_lastError's text when a track could not be read from its disc
char g_openedPath[4096];
bool g_lastOpenSucceeded = false;
brivane::mism::HandleTable<SectorReader> g_readers;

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
  if (!ok && !isDiscTrack(path, place)) return 0;
  if (priority) *priority = 5;
  return 1;
}

bool openReader(SectorReader& reader, const char* path, std::string& why) {
  return path && brivane::vcd::openTrack(reader, path, brivane::platform::kSystemMountTable, why);
}

MismHandle open(const char* path) {
  std::snprintf(g_openedPath, sizeof g_openedPath, "%s", path ? path : "");
  g_lastOpenSucceeded = false;
  auto* reader = new SectorReader;
  std::string why;
  if (!openReader(*reader, path, why)) {
    delete reader;
    return 0;
  }
  MismHandle h = g_readers.add(reader);
  if (!h) {
    delete reader;
    return 0;
  }
  g_lastOpenSucceeded = true;
  return h;
}

uint32_t read(MismHandle handle, void* buffer, uint32_t count) {
  SectorReader* r = g_readers.find(handle);
  return r && buffer ? r->read(buffer, count) : 0;
}

int32_t seek(MismHandle handle, uint32_t low, uint32_t high) {
  SectorReader* r = g_readers.find(handle);
  if (!r) return MISM_FAILED;
  // The whole 64-bit position: a Super Video CD file can pass 2 GiB of payload.
  int64_t position = static_cast<int64_t>((uint64_t{high} << 32) | low);
  return r->seek(position) ? MISM_DONE : MISM_FAILED;
}

int32_t tell(MismHandle handle, uint64_t* position) {
  SectorReader* r = g_readers.find(handle);
  int64_t at = 0;
  if (!r || !position || !r->tell(at)) return MISM_FAILED;
  *position = static_cast<uint64_t>(at);
  return MISM_DONE;
}

int32_t getStreams(MismStreamList* list, const char* path) {
  if (!list) return MISM_FAILED;
  g_lastError = nullptr;
  SectorReader reader;
  std::string why;
  if (!openReader(reader, path, why)) {
    g_discFailure = why;
    g_lastError = why.empty() ? kCouldNotOpen : g_discFailure.c_str();
    return MISM_FAILED;
  }
  list->count = 0;
  // A Video CD track with several streams plays the first ones found.
  return brivane::mism::scanAndList(*list, reader, g_host, brivane::mism::ChoicePolicy::FirstFound)
             ? MISM_DONE
             : MISM_FAILED;
}

int32_t close(MismHandle handle) {
  SectorReader* r = g_readers.remove(handle);
  if (!r) return MISM_FAILED;
  bool wasOpen = r->isOpen();
  delete r;
  return wasOpen ? MISM_DONE : MISM_FAILED;
}

const char* lastError() { return g_lastError; }
const char* openedName() { return g_openedPath; }
const char* status() { return g_lastOpenSucceeded ? "Normal" : "Idle"; }

uint64_t getLength(MismHandle handle) {
  SectorReader* r = g_readers.find(handle);
  return r ? r->length() : 0;
}

void setHost(const MismHostInfo* info) {
  g_host.set(info);
  g_identity.size = sizeof(MismIdentity);
  g_identity.fourcc = MISM_FOURCC_VCD;
}

void shutdown() {}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t rvGetMism(MismRecord* record) {
  if (!record) return 0;
  record->size = sizeof(MismRecord);
  record->version = MISM_VERSION;
  record->kind = 1;
  record->subpictureColours = nullptr;
  record->identity = &g_identity;
  std::strcpy(record->name, "VCD MISM");
  std::strcpy(record->filter, "*.dat;*.mpeg;");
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
