// SPDX-License-Identifier: GPL-2.0-or-later
// Loading a real input module for a test, and window services that record
// what a module shows and click list lines as a user would.
#pragma once

#include <string>
#include <vector>

#include "platform/SharedLibrary.h"
#include "plugin-api/mism.h"

namespace brivane::test {

// The host values a test hands a module; change them and call setHost again.
struct HarnessHost {
  int32_t searchSizeKB = 5000;
  const MismWindowServices* windows = nullptr;
};

class LoadedModule {
 public:
  // Loads build/bin/Plugins/<name>.mism.plugin and fills the record from a
  // buffer of 0xCC bytes; setHost is called with the program's string table.
  explicit LoadedModule(const std::string& name, const HarnessHost& host = {});
  bool ok() const { return m_ok; }
  const MismRecord& operator*() const { return m_record; }
  const MismRecord* operator->() const { return &m_record; }
  void setHost(const HarnessHost& host);

 private:
  platform::SharedLibrary m_library;
  MismRecord m_record;
  bool m_ok = false;
};

// Records the parser window and runs the selector with scripted clicks.
class ScriptedWindows {
 public:
  ScriptedWindows();
  const MismWindowServices* table() const { return &m_table; }

  std::vector<int32_t> clicks;  // list lines to click, in order
  int32_t answer = 1;           // 1 OK, 2 Cancel

  int parserCreated = 0, parserDestroyed = 0, selectorRuns = 0;
  std::string videoLabel, audioLabel, caption, explanation, okLabel;
  std::vector<int32_t> progress;
  std::vector<std::string> lines;
  std::vector<bool> selected;

 private:
  MismWindowServices m_table{};
};

}  // namespace brivane::test
