// SPDX-License-Identifier: GPL-2.0-or-later
// The per-user store as files under the XDG configuration directory.
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"
#include "platform/UserStore.h"

namespace brivane::platform {

namespace {

// A std::string can hold '\0', which C path calls would cut the name at, so it is rejected
// together with "/", "." and "..".
bool usableComponent(const std::string& c) {
  return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos &&
         c.find('\0') == std::string::npos;
}

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  // A relative HOME is ignored, and the password database is asked instead.
  if (home && home[0] == '/') return home;
  // HOME may be unset for a program started by a service manager.
  struct passwd pw;
  struct passwd* found = nullptr;
  // When the entry does not fit this buffer, getpwuid_r fails and the home counts as unknown.
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

}  // namespace

std::string userConfigRoot() {
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Returned as given, trailing slash included.
  if (xdg && xdg[0] == '/') return xdg;
  std::string home = homeDirectory();
  return home.empty() ? std::string() : home + "/.config";
}

std::string userKeyDirectory(const std::string& keyPath) {
  std::string root = userConfigRoot();
  if (root.empty() || keyPath.empty()) return {};
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    // Splits at every backslash: "SOFTWARE\\Orrimand\\tessory" gives three parts. A doubled or
    // trailing backslash gives an empty part, which is rejected below.
    size_t end = keyPath.find('\\', start);
    parts.push_back(
        keyPath.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Only the first part is compared, ignoring case, so "software\\X" maps to root/X.
  if (!parts.empty() && strcasecmp(parts.front().c_str(), "SOFTWARE") == 0)
    parts.erase(parts.begin());
  // A key of just "SOFTWARE" leaves nothing and is unusable.
  if (parts.empty()) return {};
  std::string dir = root;
  for (const auto& p : parts) {
    if (!usableComponent(p)) return {};
    dir += "/" + p;
  }
  return dir;
}

std::string userValuePath(const std::string& keyPath, const std::string& valueName) {
  std::string dir = userKeyDirectory(keyPath);
  if (dir.empty() || !usableComponent(valueName)) return {};
  return dir + "/" + valueName;
}

UserKeyState openUserKey(const std::string& keyPath, std::string* error) {
  std::string dir = userKeyDirectory(keyPath);
  if (dir.empty()) {
    if (error) *error = "no usable settings folder for \"" + keyPath + "\"";
    return UserKeyState::Failed;
  }
  struct stat st;
  // stat follows links, so a link to a folder counts as an existing key.
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return UserKeyState::Existed;
    if (error) *error = dir + " is not a folder";
    return UserKeyState::Failed;
  }
  std::error_code ec;
  // Also creates any missing parent folders, the configuration root included.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    if (error) *error = "cannot create " + dir + ": " + ec.message();
    return UserKeyState::Failed;
  }
  return UserKeyState::Created;
}

bool readUserValue(const std::string& keyPath, const std::string& valueName,
                   std::vector<unsigned char>& out) {
  // Cleared first, so out is empty when the path is unusable.
  out.clear();
  std::string path = userValuePath(keyPath, valueName);
  return !path.empty() && readWholeFile(path, out);
}

bool writeUserValue(const std::string& keyPath, const std::string& valueName, const void* data,
                    size_t sizeBytes, std::string* error) {
  std::string path = userValuePath(keyPath, valueName);
  if (path.empty()) {
    if (error) *error = "no usable settings file for \"" + keyPath + "\" \"" + valueName + "\"";
    return false;
  }
  return writeFileAtomically(path, data, sizeBytes, error);
}

}  // namespace brivane::platform
