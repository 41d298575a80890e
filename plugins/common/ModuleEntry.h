// SPDX-License-Identifier: GPL-2.0-or-later
// The entry point every input module shares: the record it fills in, and the
// host values, last failure, opened name and status each module keeps alike.
#pragma once

#include <cstdint>
#include <string>

#include "plugin-api/mism.h"
#include "plugins/common/HandleTable.h"
#include "plugins/common/ModuleHost.h"

namespace brivane::mism {

// The text lastError answers: null while there is none.
class LastError {
 public:
  void clear() { m_text = nullptr; }
  // A text that lives as long as the module.
  void setFixed(const char* text) { m_text = text; }
  // A copy, in two slots in turn: each failure gets a text at a new address,
  // so that a host comparing lastError before and after a call sees a
  // repeated failure.
  void setCopy(const std::string& text);
  const char* text() const { return m_text; }

 private:
  std::string m_slots[2];
  int m_slot = 0;
  const char* m_text = nullptr;
};

// What a module keeps between the host's calls, beside its handles. Each
// module links this library into itself, so each has its own; written on the
// host's user-interface thread only.
struct ModuleGlobals {
  ModuleHost host;
  MismIdentity identity{};
  uint32_t fourcc = 0;  // the identity's, once the host is set
  LastError lastError;
  char openedPath[4096] = {};
  bool lastOpenSucceeded = false;

  void setOpenedPath(const char* path);
};

ModuleGlobals& globals();

// What differs from module to module; the record's other fields are the same
// for all of them, or come from the module's handle table.
struct ModuleRecord {
  const char* name;
  const char* filter;
  uint32_t fourcc;
  const uint8_t* const* subpictureColours;  // null: the module has no palette
  decltype(MismRecord::canOpen) canOpen;
  decltype(MismRecord::open) open;
  decltype(MismRecord::getStreams) getStreams;
  decltype(MismRecord::close) close;
};

// The functions that read through a handle.
struct HandleFunctions {
  decltype(MismRecord::read) read;
  decltype(MismRecord::seek) seek;
  decltype(MismRecord::tell) tell;
  decltype(MismRecord::getLength) getLength;
};

// Fills the host's record with the module's part, its handle functions and
// the shared functions.
int32_t fillRecord(MismRecord* record, const ModuleRecord& module, const HandleFunctions& handles);

// The handle functions over a table of readers, each with read(buffer,
// count), seek(position), tell(position&) and length().
template <class Reader>
struct ReaderHandles {
  static inline HandleTable<Reader> table;

  static uint32_t read(MismHandle handle, void* buffer, uint32_t count) {
    Reader* r = table.find(handle);
    return r && buffer ? r->read(buffer, count) : 0;
  }

  // The whole 64-bit position: a title or a Super Video CD file can pass
  // 2 GiB.
  static int32_t seek(MismHandle handle, uint32_t low, uint32_t high) {
    Reader* r = table.find(handle);
    if (!r) return MISM_FAILED;
    return r->seek(static_cast<int64_t>((uint64_t{high} << 32) | low)) ? MISM_DONE : MISM_FAILED;
  }

  static int32_t tell(MismHandle handle, uint64_t* position) {
    Reader* r = table.find(handle);
    int64_t at = 0;
    if (!r || !position || !r->tell(at)) return MISM_FAILED;
    *position = static_cast<uint64_t>(at);
    return MISM_DONE;
  }

  static uint64_t getLength(MismHandle handle) {
    Reader* r = table.find(handle);
    return r ? static_cast<uint64_t>(r->length()) : 0;
  }

  static constexpr HandleFunctions functions{read, seek, tell, getLength};
};

}  // namespace brivane::mism

// Defines the module's one export, which fills the record from `record` (a
// brivane::mism::ModuleRecord) and the handle table of `Reader`.
#define BRIVANE_MISM_ENTRY_POINT(record, Reader)                                         \
  extern "C" __attribute__((visibility("default"))) int32_t rvGetMism(MismRecord* out) { \
    return brivane::mism::fillRecord(out, record,                                        \
                                     brivane::mism::ReaderHandles<Reader>::functions);   \
  }
