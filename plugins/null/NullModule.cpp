// SPDX-License-Identifier: GPL-2.0-or-later
// The input module for MPEG-1/2 program streams and DVD .vob files: the movie
// is read as the file itself, unchanged, from its first pack header on.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "plugin-api/mism.h"
#include "plugins/common/ByteSource.h"
#include "plugins/common/HandleTable.h"
#include "plugins/common/ModuleHost.h"
#include "plugins/common/PackSearch.h"
#include "plugins/common/StreamScan.h"

namespace {

using brivane::mism::FileSource;

constexpr const char* kCouldNotOpen = "NullMISM :: Couldn't open file";

// All that belongs to one handle, so that two handles on one file are read
// on two threads without a lock.
struct Stream {
  Stream(FILE* file, int64_t startBytes) : source(file, startBytes) {}
  FileSource source;
  uint64_t lengthBytes = 0;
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

// File offset of the first pack header (see firstPackOffset), or -1. Reads
// beside the FILE, which stays unread, so that its buffer can still be set.
int64_t firstPack(FILE* f) {
  auto head = std::make_unique_for_overwrite<unsigned char[]>(brivane::mism::kPackProbeBytes);
  size_t got = 0;
  while (got < brivane::mism::kPackProbeBytes) {
    ssize_t n = pread(fileno(f), head.get() + got, brivane::mism::kPackProbeBytes - got,
                      static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return brivane::mism::firstPackOffset(head.get(), got);
}

// Where the movie begins: a file cut in the middle of a packet, as splitters
// and recovery tools leave them, is read from its first whole pack. A file
// without any pack is read as it stands.
int64_t movieStart(FILE* f) {
  int64_t at = firstPack(f);
  return at > 0 ? at : 0;
}

uint8_t canOpen(const char* path, uint32_t* priority) {
  FILE* f = FileSource::openForReading(path);
  if (!f) {
    g_lastError = kCouldNotOpen;
    return 0;
  }
  int64_t at = firstPack(f);
  std::fclose(f);
  if (at < 0) return 0;
  // A file that does not open with a pack is taken only when no other module
  // claims it.
  if (priority) *priority = at == 0 ? 5 : 1;
  return 1;
}

MismHandle open(const char* path) {
  g_lastOpenSucceeded = false;
  FILE* f = FileSource::openForReading(path);
  if (!f) {
    g_lastError = kCouldNotOpen;
    return 0;
  }
  struct stat st;
  uint64_t fileBytes = fstat(fileno(f), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  int64_t start = movieStart(f);
  auto* s = new Stream(f, start);
  s->lengthBytes = fileBytes > uint64_t(start) ? fileBytes - uint64_t(start) : 0;
  MismHandle h = g_streams.add(s);
  if (!h) {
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
  return s->source.read(buffer, count);
}

int32_t seek(MismHandle handle, uint32_t low, uint32_t high) {
  Stream* s = g_streams.find(handle);
  if (!s) return MISM_FAILED;
  int64_t position = static_cast<int64_t>((uint64_t{high} << 32) | low);
  return s->source.seek(position) ? MISM_DONE : MISM_FAILED;
}

int32_t tell(MismHandle handle, uint64_t* position) {
  Stream* s = g_streams.find(handle);
  int64_t at = 0;
  if (!s || !position || !s->source.tell(at)) return MISM_FAILED;
  *position = static_cast<uint64_t>(at);
  return MISM_DONE;
}

int32_t getStreams(MismStreamList* list, const char* path) {
  if (!list) return MISM_FAILED;
  g_lastError = nullptr;  // the host shows it with this scan's failure only
  FILE* f = FileSource::openForReading(path);
  if (!f) {
    g_lastError = kCouldNotOpen;
    return MISM_FAILED;
  }
  list->count = 0;
  int64_t start = movieStart(f);
  FileSource source(f, start);
  return brivane::mism::scanAndList(*list, source, g_host, brivane::mism::ChoicePolicy::AskUser)
             ? MISM_DONE
             : MISM_FAILED;
}

int32_t close(MismHandle handle) {
  Stream* s = g_streams.remove(handle);
  if (!s) return MISM_FAILED;
  bool closed = s->source.close();
  delete s;
  return closed ? MISM_DONE : MISM_FAILED;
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
