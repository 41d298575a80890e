// SPDX-License-Identifier: GPL-2.0-or-later
// Loading, describing and unloading output modules, and their settings files.
#include "engine/OutputPluginHost.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "platform/SharedLibrary.h"
#include "platform/UserMessages.h"
#include "settings/SettingsFile.h"
#include "settings/StorageLocation.h"

namespace brivane {

namespace {

// Where the settings files of the modules in pluginDirectory go: beside them
// when the folder takes new files, else in the user's data folder.
std::string settingsDirectoryFor(const std::string& pluginDirectory) {
  // dataDirectory() answers pluginDirectory itself when that folder takes new files; any other
  // answer gets a Plugins subfolder, so an answer D gives "D/Plugins".
  const std::string data = dataDirectory(pluginDirectory);
  return data == pluginDirectory ? pluginDirectory : data + "/Plugins";
}

}  // namespace

// The libraries are held as raw pointers, so this call is what sends the shutdowns and releases
// them.
OutputPluginHost::~OutputPluginHost() { unloadAll(); }

void OutputPluginHost::discover(const std::string& pluginDirectory) {
  // An empty argument keeps the loaded modules and the settings directory as they were.
  if (pluginDirectory.empty()) return;
  // Rediscovery starts from empty lists; every type loaded before gets its shutdown command first.
  unloadAll();
  std::string dir = pluginDirectory;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  m_settingsDirectory = settingsDirectoryFor(dir);
  const auto names = platform::listMatching(dir, "*.mosm.plugin");
  // A library that loadOne() refuses is skipped without a message; the others still load.
  for (const auto& name : names) loadOne(dir + "/" + name);
  // This runs even when every match was refused; the loop then covers zero types.
  if (!names.empty()) loadSettings();
}

bool OutputPluginHost::loadOne(const std::string& path) {
  // Both limits are checked before any file is touched, so a full host refuses a library without
  // loading it.
  if (libraryCount() >= kMaxLibraries) return false;
  auto* library = new platform::SharedLibrary;
  if (!library->load(path)) {
    delete library;
    return false;
  }
  auto getIds = reinterpret_cast<MosmGetIds>(library->symbol(MOSM_GETIDS_NAME));
  auto entry = reinterpret_cast<MosmEntryPoint>(library->symbol(MOSM_ENTRY_NAME));
  const uint32_t* ids = nullptr;
  // A missing export of either kind gives a count of 0, which the next check refuses.
  const int32_t idCount = getIds && entry ? getIds(&ids) : 0;
  // Types are admitted all-or-nothing: with 38 types loaded, a library offering 3 is refused
  // whole, since 3 exceeds the 2 places left.
  if (idCount <= 0 || !ids || idCount > kMaxTypes - typeCount()) {
    delete library;
    return false;
  }
  // Types are gathered locally so a refusal part-way through leaves m_types untouched.
  std::vector<OutputType> types;
  for (int32_t i = 0; i < idCount; ++i) {
    OutputType t;
    t.id = ids[i];
    t.entry = entry;
    // A fresh zeroed buffer: what a module leaves unwritten reads as 0.
    std::memset(&t.info, 0, sizeof t.info);
    if (entry(t.id, MOSM_CMD_INFO, reinterpret_cast<uintptr_t>(&t.info), 0) != 0) {
      // None of the library's types stays in the list.
      delete library;
      return false;
    }
    // The last byte is forced to 0 whatever the module wrote, so name is built from a terminated
    // string.
    t.info.name[MOSM_NAME_BYTES - 1] = '\0';
    t.typeCode = t.info.typeCode;
    t.name = t.info.name;
    types.push_back(t);
  }
  // The library is recorded first, so unloadAll() releases it together with the types whose entry
  // points live in its code.
  m_libraries.push_back(library);
  for (auto& t : types) {
    m_types.push_back(t);
    // videoFormats() looks the type up by index, so it must already be in m_types; typeCount() - 1
    // is the one just added. Formats 7 (bits 0, 1, 2) give 5 | 8 = 13.
    const uint32_t formats = videoFormats(typeCount() - 1);
    m_types.back().flags = (formats & 5u) | ((formats & 2u) << 2);
  }
  return true;
}

std::string OutputPluginHost::settingsPath(int32_t index) const {
  return m_settingsDirectory + "/" + reduceToFileName(type(index).name) + ".settings.plugin";
}

void OutputPluginHost::loadSettings() {
  for (int32_t i = 0; i < typeCount(); ++i) {
    std::vector<uint8_t> block;
    // read() bounds the block by the bytes present and warns about damage.
    if (!settings_file::read(settingsPath(i), block) || block.empty()) continue;
    setSettings(i, block);
  }
}

bool OutputPluginHost::saveSettings() {
  bool ok = true;
  for (int32_t i = 0; i < typeCount(); ++i) {
    const std::vector<uint8_t> block = querySettings(i);
    // A type without a block writes nothing; a file it left earlier stays as it was.
    if (block.empty()) continue;
    std::error_code ec;
    // A failure here is not reported itself; it surfaces as the write failure below.
    std::filesystem::create_directories(m_settingsDirectory, ec);
    std::string error;
    if (!settings_file::write(settingsPath(i), block.data(), block.size(), &error)) {
      platform::userMessages().warning("The settings of the output type " + type(i).name +
                                       " could not be stored in " + settingsPath(i) + ": " + error);
      ok = false;
    }
  }
  return ok;
}

void OutputPluginHost::shutDown() {
  saveSettings();
  unloadAll();
}

void OutputPluginHost::unloadAll() {
  // Shutdown goes out while every library is still loaded, because entry points into library code;
  // types are cleared before their libraries are deleted.
  for (const OutputType& t : m_types) t.entry(t.id, MOSM_CMD_SHUTDOWN, 0, 0);
  m_types.clear();
  for (platform::SharedLibrary* library : m_libraries) delete library;
  m_libraries.clear();
}

int32_t OutputPluginHost::findType(const std::string& name) const {
  // With duplicate names the first loaded type wins.
  for (int32_t i = 0; i < typeCount(); ++i)
    if (m_types[static_cast<size_t>(i)].name == name) return i;
  return -1;
}

int32_t OutputPluginHost::chooseCurrent(int32_t storedIndex) const {
  // With 3 types loaded, a stored 2 stays 2 while 40 or -1 gives 0; with no types loaded the
  // answer is still 0.
  return storedIndex >= 0 && storedIndex < typeCount() ? storedIndex : 0;
}

int32_t OutputPluginHost::command(int32_t index, uint32_t cmd, uintptr_t p1, uintptr_t p2) const {
  if (index < 0 || index >= typeCount()) return 0;
  const OutputType& t = m_types[static_cast<size_t>(index)];
  return t.entry(t.id, cmd, p1, p2);
}

std::string OutputPluginHost::queryText(int32_t index, uint32_t subQuery, size_t skip,
                                        uint32_t* firstWord) const {
  // Twice the bound, so a module that writes a little past it does no harm;
  // the text is cut at the bound.
  uint8_t answer[2 * kAnswerBytes] = {};
  command(index, MOSM_CMD_QUERY, subQuery, reinterpret_cast<uintptr_t>(answer));
  // Terminating at the bound caps the text at kAnswerBytes - 1 bytes, even when the module wrote
  // no terminator.
  answer[kAnswerBytes - 1] = 0;
  if (firstWord) std::memcpy(firstWord, answer, sizeof *firstWord);
  // Video-format answers start with a 4-byte format word, read through firstWord, and carry their
  // text after it, hence skip 4.
  return std::string(reinterpret_cast<const char*>(answer + skip));
}

bool OutputPluginHost::describe(int32_t index, std::string* video, std::string* audio) const {
  if (index < 0 || index >= typeCount()) return false;
  if (video) *video = queryText(index, MOSM_QUERY_VIDEO_FORMATS, 4, nullptr);
  if (audio) *audio = queryText(index, MOSM_QUERY_AUDIO_FORMAT, 0, nullptr);
  return true;
}

uint32_t OutputPluginHost::videoFormats(int32_t index) const {
  uint32_t formats = 0;
  queryText(index, MOSM_QUERY_VIDEO_FORMATS, 4, &formats);
  return formats;
}

std::string OutputPluginHost::extension(int32_t index) const {
  return queryText(index, MOSM_QUERY_EXTENSION, 0, nullptr);
}

std::vector<uint8_t> OutputPluginHost::querySettings(int32_t index) const {
  MosmSettingsBlock answer{};
  command(index, MOSM_CMD_QUERY, MOSM_QUERY_SETTINGS, reinterpret_cast<uintptr_t>(&answer));
  // The block is copied out of module memory only when its pointer is set and its size is within 1
  // to kMaxSettingsBytes.
  if (!answer.data || answer.sizeBytes == 0 || answer.sizeBytes > kMaxSettingsBytes) return {};
  const auto* bytes = static_cast<const uint8_t*>(answer.data);
  return std::vector<uint8_t>(bytes, bytes + answer.sizeBytes);
}

void OutputPluginHost::setSettings(int32_t index, const std::vector<uint8_t>& block) const {
  // The bound also keeps the size within the uint32_t field of the pair.
  if (block.empty() || block.size() > kMaxSettingsBytes) return;
  MosmSettingsBlock pair{block.data(), static_cast<uint32_t>(block.size())};
  command(index, MOSM_CMD_SET_SETTINGS, 0, reinterpret_cast<uintptr_t>(&pair));
}

}  // namespace brivane
