// SPDX-License-Identifier: GPL-2.0-or-later
// The input plugin host: finds and loads the input modules (*.mism.plugin),
// hands them the host values, picks the module for a file and unloads them.
#pragma once

#include <cstdint>
#include <string>

#include "base/GrowableArray.h"
#include "plugin-api/mism.h"

namespace brivane {

namespace platform {
class SharedLibrary;
}

// Classes of stream-list entries, by stream id and sub-stream id.
enum class StreamClass {
  Video,       // 0xE0-0xEF
  Audio,       // MPEG audio 0xC0-0xDF, or 0xBD with AC-3 sub-stream 0x80-0x87
  Subpicture,  // 0xBD with sub-stream 0x20-0x2F
};

bool isInClass(const MismStreamEntry& entry, StreamClass streamClass);

// First entry of a class in list order (within count). On success copies the
// entry and, when index is given, its index.
bool findFirstEntry(const MismStreamList& list, StreamClass streamClass, MismStreamEntry* entry,
                    int32_t* index = nullptr);

class InputPluginHost {
 public:
  InputPluginHost();
  ~InputPluginHost();  // unloads what is still loaded
  InputPluginHost(const InputPluginHost&) = delete;
  InputPluginHost& operator=(const InputPluginHost&) = delete;

  // Host values the modules get at load time; set them before discovery.
  // The search size is the stored "Search size (KB)" setting (default 5000).
  void setSearchSizeKB(int32_t kilobytes) { m_searchSizeKB = kilobytes; }
  int32_t searchSizeKB() const { return m_searchSizeKB; }
  void setOwnerWindow(uintptr_t window) { m_ownerWindow = window; }

  // The windows the modules show during a stream scan (parser progress,
  // stream selector). The modules keep the address of the host's own table,
  // which forwards to these, so they can be changed at any time, also after
  // discovery; null means no windows (the selector's preselection stands).
  // The caller keeps ownership.
  void setWindowServices(const MismWindowServices* services) { m_services = services; }

  // Empties both lists, then loads every *.mism.plugin of programDirectory +
  // "/Plugins" in name order. True when at least one module was accepted.
  bool discover(const std::string& programDirectory);
  // The same on a directory that holds the modules itself.
  bool discoverIn(const std::string& pluginDirectory);

  // Loads one library and appends it and its record when it exports
  // rvGetMism and carries version 272; else releases it. False when skipped.
  bool loadModule(const std::string& path);

  // The module for a file: every module is asked, the highest priority wins
  // and a tie goes to the later module; priority 0 still wins over none.
  // Null when no module accepts the file.
  const MismRecord* chooseModule(const std::string& path) const;

  int32_t moduleCount() const { return m_modules.count(); }
  // Clamped like every growable array.
  const MismRecord& module(int32_t index) const { return m_modules[index]; }

  // shutdown on every module, then every library released, in list order.
  void unloadAll();

 private:
  static const char* forwardLookup(uint32_t id);
  void buildServices();

  GrowableArray<MismRecord> m_modules;
  GrowableArray<platform::SharedLibrary*> m_libraries;
  int32_t m_searchSizeKB = 5000;
  uintptr_t m_ownerWindow = 0;
  const MismWindowServices* m_services = nullptr;
  MismWindowServices m_forwarder{};  // what the modules hold; stays at this address
};

}  // namespace brivane
