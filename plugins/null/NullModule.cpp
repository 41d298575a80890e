// SPDX-License-Identifier: GPL-2.0-or-later
// The input module for MPEG-1/2 program streams and DVD .vob files: the movie
// is read as the file itself, unchanged.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "plugin-api/mism.h"
#include "plugins/common/ByteSource.h"
#include "plugins/common/HandleTable.h"
#include "plugins/common/ModuleHost.h"
#include "plugins/common/StreamScan.h"

namespace {

using brivane::mism::FileSource;

constexpr const char* kCouldNotOpen = "NullMISM :: Couldn't open file";

// All that belongs to one handle, so that two handles on one file are read
// on two threads without a lock.
struct Stream {
  FILE* file = nullptr;
  uint64_t lengthBytes = 0;
  std::unique_ptr<char[]> buffer;  // the FILE's, freed after it is closed
};

// Module-wide values, written on the host's user-interface thread only.
brivane::mism::ModuleHost g_host;
MismIdentity g_identity;
const char* g_lastError = nullptr;
char g_openedPath[4096];
bool g_lastOpenSucceeded = false;
brivane::mism::HandleTable<Stream> g_streams;

void copyPath(const char* path) {
  std::snprintf(g_openedPath, sizeof g_openedPath, "%s", path ? path : "");
}

uint8_t canOpen(const char* path, uint32_t* priority) {
  FILE* f = FileSource::openForReading(path);
  if (!f) {
    g_lastError = kCouldNotOpen;
    return 0;
  }
  unsigned char head[4];
  bool pack = std::fread(head, 1, 4, f) == 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 &&
              head[3] == 0xBA;
  std::fclose(f);
  if (!pack) return 0;
  if (priority) *priority = 5;
  return 1;
}

MismHandle open(const char* path) {
  g_lastOpenSucceeded = false;
  FILE* f = FileSource::openForReading(path);
  if (!f) {
    g_lastError = kCouldNotOpen;
    return 0;
  }
  auto* s = new Stream;
  s->file = f;
  brivane::mism::useLargeReadBuffer(f, s->buffer);
  struct stat st;
  if (fstat(fileno(f), &st) == 0) s->lengthBytes = static_cast<uint64_t>(st.st_size);
  MismHandle h = g_streams.add(s);
  if (!h) {
    std::fclose(f);
    delete s;
    g_lastError = kCouldNotOpen;
    return 0;
  }
  copyPath(path);
  g_lastOpenSucceeded = true;
  return h;
}

uint32_t read(MismHandle handle, void* buffer, uint32_t count) {
  Stream* s = g_streams.find(handle);
  if (!s || !buffer) return 0;
  return static_cast<uint32_t>(std::fread(buffer, 1, count, s->file));
}

int32_t seek(MismHandle handle, uint32_t low, uint32_t high) {
  Stream* s = g_streams.find(handle);
  if (!s) return MISM_FAILED;
  int64_t position = static_cast<int64_t>((uint64_t{high} << 32) | low);
  if (position < 0) return MISM_FAILED;
  return fseeko(s->file, static_cast<off_t>(position), SEEK_SET) == 0 ? MISM_DONE : MISM_FAILED;
}

int32_t tell(MismHandle handle, uint64_t* position) {
  Stream* s = g_streams.find(handle);
  if (!s || !position) return MISM_FAILED;
  off_t at = ftello(s->file);
  if (at < 0) return MISM_FAILED;
  *position = static_cast<uint64_t>(at);
  return MISM_DONE;
}

int32_t getStreams(MismStreamList* list, const char* path) {
  if (!list) return MISM_FAILED;
  FILE* f = FileSource::openForReading(path);
  if (!f) {
    g_lastError = kCouldNotOpen;
    return MISM_FAILED;
  }
  list->count = 0;
  FileSource source(f);
  return brivane::mism::scanAndList(*list, source, g_host, brivane::mism::ChoicePolicy::AskUser)
             ? MISM_DONE
             : MISM_FAILED;
}

int32_t close(MismHandle handle) {
  Stream* s = g_streams.remove(handle);
  if (!s) return MISM_FAILED;
  int rc = std::fclose(s->file);
  delete s;
  return rc == 0 ? MISM_DONE : MISM_FAILED;
}

const char* lastError() { return g_lastError; }
const char* openedName() { return g_openedPath; }
const char* status() { return g_lastOpenSucceeded ? "Normal" : "Idle"; }

uint64_t getLength(MismHandle handle) {
  Stream* s = g_streams.find(handle);
  return s ? s->lengthBytes : 0;
}

void setHost(const MismHostInfo* info) {
  g_host.set(info);
  g_identity.size = sizeof(MismIdentity);
  g_identity.fourcc = MISM_FOURCC_NULL;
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
  // Only up to the terminating NUL: the bytes behind keep what the host had.
  std::strcpy(record->name, "MPEG Program Stream NULL MISM");
  std::strcpy(record->filter, "*.m2v;*.mpg;*.vob;*.m1v;*.m2v;*.mpe;*.mpeg;*.mv2;*.mpv;");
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
