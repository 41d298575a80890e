// SPDX-License-Identifier: GPL-2.0-or-later
// Where stored settings and outputs live, and how names become file names.
#include "settings/StorageLocation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Files.h"
#include "platform/UserDirs.h"

namespace brivane {

namespace {

// Creating a file is the only check that answers for every file system
// (read-only mounts, ACLs, a folder owned by root).
bool canCreateFilesIn(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return false;
  const std::filesystem::path probe = std::filesystem::path(dir) / ".brivane-write-probe";
  bool ok = false;
  {
    std::ofstream f(probe, std::ios::binary | std::ios::trunc);
    ok = static_cast<bool>(f);
  }
  std::filesystem::remove(probe, ec);
  return ok;
}

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string dataDirectory(const std::string& programDirectory) {
  if (!platform::isInstalledProgramFolder(programDirectory) && canCreateFilesIn(programDirectory))
    return withoutTrailingSlash(programDirectory);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return withoutTrailingSlash(xdg) + "/Brivane";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return withoutTrailingSlash(home) + "/.local/share/Brivane";
  // No home: an installed program has nowhere of its own; writing where it
  // is installed is still better than losing the settings.
  return withoutTrailingSlash(programDirectory);
}

std::string profilesDirectory(const std::string& dataDir) { return dataDir + "/Profiles"; }
std::string outputsDirectory(const std::string& dataDir) { return dataDir + "/Outputs"; }

std::string defaultOutputDirectory(const std::string& programDirectory,
                                   const std::string& dataDir) {
  if (dataDir == withoutTrailingSlash(programDirectory)) return outputsDirectory(dataDir);
  std::string music = platform::userMusicDirectory();
  return music.empty() ? outputsDirectory(dataDir) : music + "/Brivane";
}

std::string reduceToFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out.push_back(c);
  }
  return out;
}

}  // namespace brivane
