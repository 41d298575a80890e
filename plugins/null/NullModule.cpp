// SPDX-License-Identifier: GPL-2.0-or-later
// The input module for MPEG-1/2 program streams and DVD .vob files: the movie
// is read as the file itself, unchanged, from its first pack header on.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "plugin-api/mism.h"
#include "plugins/common/ByteSource.h"
#include "plugins/common/ModuleEntry.h"
#include "plugins/common/PackSearch.h"
#include "plugins/common/StreamScan.h"

namespace {

using brivane::mism::FileSource;

constexpr const char* kCouldNotOpen = "NullMISM :: Couldn't open file";

// All that belongs to one handle, so that two handles on one file are read
// on two threads without a lock.
struct Stream {
  Stream(FILE* file, int64_t startBytes) : source(file, startBytes) {}
  uint32_t read(void* buffer, uint32_t count) { return source.read(buffer, count); }
  bool seek(int64_t position) { return source.seek(position); }
  bool tell(int64_t& position) { return source.tell(position); }
  uint64_t length() const { return lengthBytes; }

  FileSource source;
  uint64_t lengthBytes = 0;
};

using Streams = brivane::mism::ReaderHandles<Stream>;

brivane::mism::ModuleGlobals& g_module = brivane::mism::globals();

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
    g_module.lastError.setFixed(kCouldNotOpen);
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
  g_module.lastOpenSucceeded = false;
  FILE* f = FileSource::openForReading(path);
  if (!f) {
    g_module.lastError.setFixed(kCouldNotOpen);
    return 0;
  }
  struct stat st;
  uint64_t fileBytes = fstat(fileno(f), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  int64_t start = movieStart(f);
  auto* s = new Stream(f, start);
  s->lengthBytes = fileBytes > uint64_t(start) ? fileBytes - uint64_t(start) : 0;
  MismHandle h = Streams::table.add(s);
  if (!h) {
    delete s;
    g_module.lastError.setFixed(kCouldNotOpen);
    return 0;
  }
  g_module.setOpenedPath(path);
  g_module.lastOpenSucceeded = true;
  return h;
}

int32_t getStreams(MismStreamList* list, const char* path) {
  if (!list) return MISM_FAILED;
  g_module.lastError.clear();  // the host shows it with this scan's failure only
  FILE* f = FileSource::openForReading(path);
  if (!f) {
    g_module.lastError.setFixed(kCouldNotOpen);
    return MISM_FAILED;
  }
  list->count = 0;
  int64_t start = movieStart(f);
  FileSource source(f, start);
  return brivane::mism::scanAndList(*list, source, g_module.host,
                                    brivane::mism::ChoicePolicy::AskUser)
             ? MISM_DONE
             : MISM_FAILED;
}

int32_t close(MismHandle handle) {
  Stream* s = Streams::table.remove(handle);
  if (!s) return MISM_FAILED;
  bool closed = s->source.close();
  delete s;
  return closed ? MISM_DONE : MISM_FAILED;
}

const brivane::mism::ModuleRecord kRecord{
    .name = "MPEG Program Stream NULL MISM",
    .filter = "*.m2v;*.mpg;*.vob;*.m1v;*.m2v;*.mpe;*.mpeg;*.mv2;*.mpv;",
    .fourcc = MISM_FOURCC_NULL,
    .subpictureColours = nullptr,
    .canOpen = canOpen,
    .open = open,
    .getStreams = getStreams,
    .close = close};

}  // namespace

BRIVANE_MISM_ENTRY_POINT(kRecord, Stream)
