// SPDX-License-Identifier: GPL-2.0-or-later
// Test harness of the input modules.
#include "tests/plugins/ModuleHarness.h"

#include <cstring>

#include "base/StringTable.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {

// The record is filled with 0xCC first, so an entry the module does not set is not zero; m_ok is
// set only once the library has loaded, its entry symbol has been found and filled the record, and
// the host has been set.
LoadedModule::LoadedModule(const std::string& name, const HarnessHost& host) {
  std::memset(&m_record, 0xCC, sizeof m_record);
  if (!m_library.load(pluginDir() + "/" + name + ".mism.plugin")) return;
  auto entry = reinterpret_cast<MismEntryPoint>(m_library.symbol(MISM_ENTRY_NAME));
  if (!entry) return;
  entry(&m_record);
  setHost(host);
  m_ok = true;
}

void LoadedModule::setHost(const HarnessHost& host) {
  MismHostInfo info;
  // The module looks up its texts through the program's own string table.
  info.lookupText = &brivane::lookupText;
  info.searchSizeKB = host.searchSizeKB;
  info.ownerWindow = 0;
  info.resourceInstance = host.windows;
  m_record.setHost(&info);
}

namespace {
// Recovers the ScriptedWindows that each callback receives as its context.
ScriptedWindows& self(void* c) { return *static_cast<ScriptedWindows*>(c); }
// Fixed handles for the two fake windows; the callbacks tell the windows apart by these values.
constexpr uintptr_t kParser = 7, kSelector = 8;
}  // namespace

ScriptedWindows::ScriptedWindows() {
  m_table.size = sizeof m_table;
  m_table.context = this;
  m_table.createParserWindow = [](void* c, uintptr_t) -> uintptr_t {
    ++self(c).parserCreated;
    return kParser;
  };
  m_table.destroyWindow = [](void* c, uintptr_t w) {
    if (w == kParser) ++self(c).parserDestroyed;
  };
  m_table.setText = [](void* c, uintptr_t w, uint32_t id, const char* text) {
    auto& s = self(c);
    if (w == kParser && id == MISM_PARSER_VIDEO_LABEL) s.videoLabel = text;
    if (w == kParser && id == MISM_PARSER_AUDIO_LABEL) s.audioLabel = text;
    if (w == kSelector && id == MISM_CAPTION) s.caption = text;
    if (w == kSelector && id == MISM_SELECTOR_TEXT) s.explanation = text;
    if (w == kSelector && id == MISM_SELECTOR_OK) s.okLabel = text;
  };
  m_table.setProgress = [](void* c, uintptr_t, uint32_t id, int32_t pos) {
    if (id == MISM_PARSER_PROGRESS) self(c).progress.push_back(pos);
  };
  // Plays the dialog: it empties the list, lets onInit fill it through listAddLine, toggles each
  // scripted click in order (skipping lines that do not exist) with onListChange after each one,
  // then returns the scripted answer.
  m_table.runSelector = [](void* c, uintptr_t, const MismSelectorProc* proc) -> int32_t {
    auto& s = self(c);
    ++s.selectorRuns;
    s.lines.clear();
    s.selected.clear();
    proc->onInit(proc->context, kSelector);
    for (int32_t line : s.clicks) {
      if (line < 0 || static_cast<size_t>(line) >= s.selected.size()) continue;
      s.selected[static_cast<size_t>(line)] = !s.selected[static_cast<size_t>(line)];
      proc->onListChange(proc->context, kSelector);
    }
    return s.answer;
  };
  m_table.listAddLine = [](void* c, uintptr_t, uint32_t, const char* text) -> int32_t {
    auto& s = self(c);
    s.lines.emplace_back(text);
    s.selected.push_back(false);
    return static_cast<int32_t>(s.lines.size()) - 1;
  };
  m_table.listLineCount = [](void* c, uintptr_t, uint32_t) -> int32_t {
    return static_cast<int32_t>(self(c).lines.size());
  };
  m_table.listIsSelected = [](void* c, uintptr_t, uint32_t, int32_t line) -> uint8_t {
    // at() throws on a line the list does not have.
    return self(c).selected.at(static_cast<size_t>(line));
  };
  m_table.listSetSelected = [](void* c, uintptr_t, uint32_t, int32_t line, uint8_t on) {
    self(c).selected.at(static_cast<size_t>(line)) = on != 0;
  };
}

}  // namespace brivane::test
