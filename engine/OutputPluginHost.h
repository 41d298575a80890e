// SPDX-License-Identifier: GPL-2.0-or-later
// The output plugin host: finds and loads the output modules (*.mosm.plugin),
// keeps the list of output types they offer with each type's stored settings,
// describes the current type and unloads them in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin-api/mosm.h"

namespace brivane {

namespace platform {
class SharedLibrary;
}

struct OutputType {
  uint32_t id = 0;
  MosmEntryPoint entry = nullptr;
  MosmInfo info{};
  uint32_t typeCode = 0;
  std::string name;  // info.name, terminated within its 256 bytes
  // Bits 0 and 2 of the first word of the video-formats answer, its bit 1
  // moved to bit 3.
  uint32_t flags = 0;
};

class OutputPluginHost {
 public:
  static constexpr int kMaxTypes = 40;
  static constexpr int kMaxLibraries = 40;
  // Bounds on what the host copies out of a module's answers: a settings
  // block beyond this size is taken for a damaged answer.
  static constexpr uint32_t kMaxSettingsBytes = 16u << 20;
  static constexpr size_t kAnswerBytes = 1024;

  OutputPluginHost() = default;
  // Sends shutdown to every type and releases the libraries, without storing
  // settings (shutDown() stores them).
  ~OutputPluginHost();
  OutputPluginHost(const OutputPluginHost&) = delete;
  OutputPluginHost& operator=(const OutputPluginHost&) = delete;

  // Empties the lists, loads every *.mosm.plugin of pluginDirectory in name
  // order and, when at least one file matched, restores every type's stored
  // settings. An empty directory argument does nothing. Settings files live
  // in pluginDirectory when files can be created there, otherwise in the
  // user's data folder ($XDG_DATA_HOME/Brivane/Plugins), as in an installed
  // copy.
  void discover(const std::string& pluginDirectory);
  // Loads one library; false when it was skipped (no library, an export
  // missing, no type, a type that refused its info command, or no room).
  bool loadOne(const std::string& path);

  // Restores the stored block of every type (command 4). A missing file is
  // skipped quietly, a damaged one with a warning naming it.
  void loadSettings();
  // Stores the block of every type that answers one. False when a file could
  // not be written (each failure is warned about).
  bool saveSettings();
  // At program exit: saveSettings(), shutdown to every type, libraries
  // released. The lists are empty afterwards.
  void shutDown();
  // shutdown to every type and the libraries released, nothing stored.
  void unloadAll();

  int32_t typeCount() const { return static_cast<int32_t>(m_types.size()); }
  int32_t libraryCount() const { return static_cast<int32_t>(m_libraries.size()); }
  const OutputType& type(int32_t index) const { return m_types.at(static_cast<size_t>(index)); }
  // The index of a type by its name, or -1.
  int32_t findType(const std::string& name) const;
  // The current type at start-up: the stored index when it is a loaded type,
  // else 0.
  int32_t chooseCurrent(int32_t storedIndex) const;

  const std::string& settingsDirectory() const { return m_settingsDirectory; }
  void setSettingsDirectory(const std::string& dir) { m_settingsDirectory = dir; }
  // settingsDirectory/<name reduced to ASCII letters and digits>.settings.plugin
  std::string settingsPath(int32_t index) const;

  // The names of the chosen video compressor and audio format of a type, for
  // the media information texts. False for an index that is no type.
  bool describe(int32_t index, std::string* video, std::string* audio) const;
  // The picture formats (MOSM_FORMAT_* bits) the chosen compressor takes.
  uint32_t videoFormats(int32_t index) const;
  // The extension of the type's files, without dot ("avi").
  std::string extension(int32_t index) const;
  // The type's settings block as the module answers it now; empty when it has
  // none or its answer is out of bounds.
  std::vector<uint8_t> querySettings(int32_t index) const;
  // Hands a block to the type (command 4).
  void setSettings(int32_t index, const std::vector<uint8_t>& block) const;
  // Any command of a type; 0 for an index that is no type.
  int32_t command(int32_t index, uint32_t command, uintptr_t p1, uintptr_t p2) const;

 private:
  // A query whose answer is text after `skip` bytes: the answer buffer is
  // terminated by the host, whatever the module wrote.
  std::string queryText(int32_t index, uint32_t subQuery, size_t skip, uint32_t* firstWord) const;

  std::vector<OutputType> m_types;
  std::vector<platform::SharedLibrary*> m_libraries;
  std::string m_settingsDirectory;
};

}  // namespace brivane
