// SPDX-License-Identifier: GPL-2.0-or-later
// A stream pair over a plain file.
#include "tests/support/FileStream.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace brivane::test {

namespace {

// g_lock guards both g_files and g_next. g_files maps each open handle to its FILE. Handles start
// at 1, so handle 0 always means that no file is bound.
std::mutex g_lock;
std::map<MismHandle, FILE*> g_files;
MismHandle g_next = 1;

// The lock is held only for the lookup. An unknown or closed handle yields nullptr, which readSlot
// turns into 0 bytes and the other slots into MISM_FAILED or 0.
FILE* fileOf(MismHandle h) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_files.find(h);
  return it == g_files.end() ? nullptr : it->second;
}

uint32_t readSlot(MismHandle h, void* buffer, uint32_t count) {
  FILE* f = fileOf(h);
  return f ? static_cast<uint32_t>(std::fread(buffer, 1, count, f)) : 0;
}

int32_t seekSlot(MismHandle h, uint32_t low, uint32_t high) {
  FILE* f = fileOf(h);
  if (!f) return MISM_FAILED;
  // The 64-bit offset arrives as two 32-bit halves. For example, high 1 and low 16 give
  // 4294967312.
  int64_t pos = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  return fseeko(f, pos, SEEK_SET) == 0 ? MISM_DONE : MISM_FAILED;
}

int32_t tellSlot(MismHandle h, uint64_t* position) {
  FILE* f = fileOf(h);
  if (!f) return MISM_FAILED;
  *position = static_cast<uint64_t>(ftello(f));
  return MISM_DONE;
}

// The length comes from seeking to the end and then back to the old position, so a read that
// follows continues where it was.
uint64_t lengthSlot(MismHandle h) {
  FILE* f = fileOf(h);
  if (!f) return 0;
  off_t here = ftello(f);
  fseeko(f, 0, SEEK_END);
  off_t end = ftello(f);
  fseeko(f, here, SEEK_SET);
  return static_cast<uint64_t>(end);
}

int32_t closeSlot(MismHandle h) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_files.find(h);
  // A handle that is unknown or already closed gives MISM_FAILED, so closing the same handle twice
  // fails the second time.
  if (it == g_files.end()) return MISM_FAILED;
  std::fclose(it->second);
  g_files.erase(it);
  return MISM_DONE;
}

MismRecord makeRecord() {
  MismRecord r;
  // The record is zeroed first, so every slot that is not assigned below stays null. The size and
  // version let a reader check the layout.
  std::memset(&r, 0, sizeof r);
  r.size = sizeof r;
  r.version = MISM_VERSION;
  r.kind = 1;
  std::strcpy(r.name, "test file stream");
  r.read = readSlot;
  r.seek = seekSlot;
  r.tell = tellSlot;
  r.getLength = lengthSlot;
  r.close = closeSlot;
  return r;
}

}  // namespace

const MismRecord& fileStreamModule() {
  // The record is built once, on the first call, and every pair points at this same record.
  static const MismRecord record = makeRecord();
  return record;
}

StreamPair openFileStream(const std::string& path) {
  StreamPair pair;
  // The module is set even when fopen fails, so a failed pair has a record but handle 0.
  pair.module = &fileStreamModule();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return pair;
  std::lock_guard<std::mutex> lock(g_lock);
  pair.handle = g_next++;
  g_files[pair.handle] = f;
  return pair;
}

void closeFileStream(StreamPair& pair) {
  if (pair.handle) closeSlot(pair.handle);
  // The handle is reset to 0, so a second call closes nothing.
  pair.handle = 0;
}

}  // namespace brivane::test
