// SPDX-License-Identifier: GPL-2.0-or-later
// The record every input module fills in and the functions they share.
#include "plugins/common/ModuleEntry.h"

#include <cstdio>
#include <cstring>

namespace brivane::mism {

void LastError::setCopy(const std::string& text) {
  // The slot is switched before the copy, so the buffer the previous text pointed into stays
  // unchanged, and each new failure lands in a different string object.
  m_slot = m_slot == 0 ? 1 : 0;
  m_slots[m_slot] = text;
  m_text = m_slots[m_slot].c_str();
}

void ModuleGlobals::setOpenedPath(const char* path) {
  // A null path becomes an empty name, and snprintf cuts a path longer than 4095 bytes so the
  // buffer always ends in NUL.
  std::snprintf(openedPath, sizeof openedPath, "%s", path ? path : "");
}

ModuleGlobals& globals() {
  // A function-local static, built on its first call and kept for the module's lifetime, so
  // pointers into it, such as the identity and openedPath, stay valid.
  static ModuleGlobals g;
  return g;
}

namespace {

const char* lastError() { return globals().lastError.text(); }
const char* openedName() { return globals().openedPath; }
const char* status() { return globals().lastOpenSucceeded ? "Normal" : "Idle"; }

void setHost(const MismHostInfo* info) {
  ModuleGlobals& g = globals();
  g.host.set(info);
  // The identity takes the fourcc that fillRecord stored, so fillRecord has to run before setHost
  // for the identity to carry the module's value.
  g.identity.size = sizeof(MismIdentity);
  g.identity.fourcc = g.fourcc;
}

void shutdown() {}

}  // namespace

int32_t fillRecord(MismRecord* record, const ModuleRecord& module, const HandleFunctions& handles) {
  if (!record) return 0;
  ModuleGlobals& g = globals();
  // Kept so that setHost can copy it into the identity.
  g.fourcc = module.fourcc;
  record->size = sizeof(MismRecord);
  record->version = MISM_VERSION;
  record->kind = 1;
  record->subpictureColours = module.subpictureColours;
  record->identity = &g.identity;
  // Only up to the terminating NUL: the bytes behind keep what the host had.
  std::strcpy(record->name, module.name);
  std::strcpy(record->filter, module.filter);
  record->canOpen = module.canOpen;
  record->open = module.open;
  record->read = handles.read;
  record->seek = handles.seek;
  record->tell = handles.tell;
  record->getStreams = module.getStreams;
  record->close = module.close;
  record->lastError = lastError;
  record->openedName = openedName;
  record->status = status;
  record->getLength = handles.getLength;
  record->setHost = setHost;
  record->shutdown = shutdown;
  return 0;
}

}  // namespace brivane::mism
