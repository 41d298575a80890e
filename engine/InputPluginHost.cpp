// SPDX-License-Identifier: GPL-2.0-or-later
// Loading, choosing and unloading input modules.
#include "engine/InputPluginHost.h"

#include <cstring>

#include "base/StringTable.h"
#include "platform/Files.h"
#include "platform/SharedLibrary.h"

namespace brivane {

// Only stream id 0xBD depends on the sub-stream id for its class. An 0xBD entry with sub-stream
// 0x40, for example, is in no class and is skipped by every search.
bool isInClass(const MismStreamEntry& e, StreamClass c) {
  switch (c) {
    case StreamClass::Video:
      return e.streamId >= 0xE0 && e.streamId <= 0xEF;
    case StreamClass::Audio:
      return (e.streamId >= 0xC0 && e.streamId <= 0xDF) ||
             (e.streamId == 0xBD && e.subStreamId >= 0x80 && e.subStreamId <= 0x87);
    case StreamClass::Subpicture:
      return e.streamId == 0xBD && e.subStreamId >= 0x20 && e.subStreamId <= 0x2F;
  }
  return false;
}

bool findFirstEntry(const MismStreamList& list, StreamClass c, MismStreamEntry* entry,
                    int32_t* index) {
  // The module's count is clamped to 0..MISM_MAX_STREAMS here as well. A count of -3, or one above
  // the array, therefore never indexes outside entries.
  int32_t n = list.count < 0 ? 0 : (list.count > MISM_MAX_STREAMS ? MISM_MAX_STREAMS : list.count);
  for (int32_t i = 0; i < n; ++i) {
    if (!isInClass(list.entries[i], c)) continue;
    if (entry) *entry = list.entries[i];
    if (index) *index = i;
    return true;
  }
  // On failure neither out-parameter is written, so a value the caller set beforehand stays, such
  // as the 0 that chooseAudioEntry starts with.
  return false;
}

namespace {

// The host's window services as the modules see them: each call goes on to the
// services installed now, or does nothing when there are none.
const MismWindowServices* target(void* context) {
  // context is the address of m_services, so each call reads whatever table is installed at that
  // moment. A table whose size field is below the host's struct size counts as none, so no member
  // past its end is read.
  const MismWindowServices* s = *static_cast<const MismWindowServices* const*>(context);
  return s && s->size >= sizeof(MismWindowServices) ? s : nullptr;
}

// Each forwarder gives a neutral answer when no table or no such function is installed: 0 for a
// window, the selector, counts and selection, and -1 for an added line.
uintptr_t fwdCreate(void* c, uintptr_t owner) {
  auto* s = target(c);
  return s && s->createParserWindow ? s->createParserWindow(s->context, owner) : 0;
}
void fwdDestroy(void* c, uintptr_t w) {
  if (auto* s = target(c); s && s->destroyWindow) s->destroyWindow(s->context, w);
}
void fwdSetText(void* c, uintptr_t w, uint32_t id, const char* text) {
  if (auto* s = target(c); s && s->setText) s->setText(s->context, w, id, text);
}
void fwdSetProgress(void* c, uintptr_t w, uint32_t id, int32_t pos) {
  if (auto* s = target(c); s && s->setProgress) s->setProgress(s->context, w, id, pos);
}
int32_t fwdRunSelector(void* c, uintptr_t owner, const MismSelectorProc* proc) {
  auto* s = target(c);
  return s && s->runSelector ? s->runSelector(s->context, owner, proc) : 0;
}
int32_t fwdAddLine(void* c, uintptr_t d, uint32_t id, const char* text) {
  auto* s = target(c);
  return s && s->listAddLine ? s->listAddLine(s->context, d, id, text) : -1;
}
int32_t fwdLineCount(void* c, uintptr_t d, uint32_t id) {
  auto* s = target(c);
  return s && s->listLineCount ? s->listLineCount(s->context, d, id) : 0;
}
uint8_t fwdIsSelected(void* c, uintptr_t d, uint32_t id, int32_t line) {
  auto* s = target(c);
  return s && s->listIsSelected ? s->listIsSelected(s->context, d, id, line) : 0;
}
void fwdSetSelected(void* c, uintptr_t d, uint32_t id, int32_t line, uint8_t selected) {
  if (auto* s = target(c); s && s->listSetSelected)
    s->listSetSelected(s->context, d, id, line, selected);
}

}  // namespace

// m_forwarder.context points into this very object, which is why the host may not be copied and
// why the table is filled once here.
InputPluginHost::InputPluginHost() { buildServices(); }

InputPluginHost::~InputPluginHost() { unloadAll(); }

void InputPluginHost::buildServices() {
  m_forwarder.size = sizeof(MismWindowServices);
  m_forwarder.context = &m_services;
  m_forwarder.createParserWindow = fwdCreate;
  m_forwarder.destroyWindow = fwdDestroy;
  m_forwarder.setText = fwdSetText;
  m_forwarder.setProgress = fwdSetProgress;
  m_forwarder.runSelector = fwdRunSelector;
  m_forwarder.listAddLine = fwdAddLine;
  m_forwarder.listLineCount = fwdLineCount;
  m_forwarder.listIsSelected = fwdIsSelected;
  m_forwarder.listSetSelected = fwdSetSelected;
}

// Static, so that its address fits the plain function pointer that MismHostInfo carries.
const char* InputPluginHost::forwardLookup(uint32_t id) { return lookupText(id); }

bool InputPluginHost::discover(const std::string& programDirectory) {
  return discoverIn(programDirectory + "/Plugins");
}

bool InputPluginHost::discoverIn(const std::string& pluginDirectory) {
  // Earlier modules are shut down and released first, so a second discovery replaces the lists
  // instead of adding duplicates.
  unloadAll();
  // Sorted by name, so that ties between modules go the same way on every
  // file system.
  for (const auto& name : platform::listMatching(pluginDirectory, "*.mism.plugin"))
    loadModule(pluginDirectory + "/" + name);
  return !m_modules.empty();
}

bool InputPluginHost::loadModule(const std::string& path) {
  auto* library = new platform::SharedLibrary;
  if (!library->load(path)) {
    delete library;
    return false;
  }
  auto entry = reinterpret_cast<MismEntryPoint>(library->symbol(MISM_ENTRY_NAME));
  if (!entry) {
    delete library;
    return false;
  }
  // A fresh zeroed buffer: what a module leaves unwritten reads as 0.
  MismRecord record;
  std::memset(&record, 0, sizeof record);
  entry(&record);
  if (record.version != MISM_VERSION) {
    delete library;
    return false;
  }
  // The search size and owner window are handed over only here, so setters called after loading
  // reach the modules only at the next discovery.
  MismHostInfo info;
  info.lookupText = &InputPluginHost::forwardLookup;
  info.searchSizeKB = m_searchSizeKB;
  info.ownerWindow = m_ownerWindow;
  // The modules receive m_forwarder rather than the caller's services, which is what lets
  // setWindowServices change them later without reloading.
  info.resourceInstance = &m_forwarder;
  if (record.setHost) record.setHost(&info);
  // The library first: a record must never outlive its code.
  if (!m_libraries.append(library)) {
    // setHost has already run, so the module is shut down before its code is released.
    if (record.shutdown) record.shutdown();
    delete library;
    return false;
  }
  return m_modules.append(record);
}

const MismRecord* InputPluginHost::chooseModule(const std::string& path) const {
  const MismRecord* chosen = nullptr;
  uint32_t best = 0;
  // One priority variable for the whole loop: a module that answers true
  // without writing it inherits the previous module's value.
  uint32_t priority = 0;
  for (const MismRecord& m : m_modules) {
    if (!m.canOpen) continue;
    // With answers 5, 5 and 3, best ends at 5 and the second module is chosen. A module answering
    // false never changes chosen, whatever it wrote into priority.
    if (m.canOpen(path.c_str(), &priority) && priority >= best) {
      chosen = &m;
      best = priority;
    }
  }
  return chosen;
}

void InputPluginHost::unloadAll() {
  // Every shutdown runs before any library is deleted. Clearing both lists makes a repeated call
  // do nothing.
  for (const MismRecord& m : m_modules)
    if (m.shutdown) m.shutdown();
  for (platform::SharedLibrary* library : m_libraries) delete library;
  m_libraries.clear();
  m_modules.clear();
}

}  // namespace brivane
