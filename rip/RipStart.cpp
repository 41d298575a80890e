// SPDX-License-Identifier: GPL-2.0-or-later
// The checks made before a rip starts.
#include "rip/RipStart.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/OutputFile.h"
#include "base/StringTable.h"
#include "platform/UserMessages.h"

namespace brivane::rip {

namespace {
constexpr uint32_t kShutDownQuestion = 298;
constexpr uint32_t kNoOutputFolder = 173;
constexpr uint32_t kCannotCreateOutput = 299;

// Checks the size first, so that compare never gets a start position below zero; an empty tail
// always matches.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// Splits basePath at its last slash into a folder (the current one when there is none) and a name
// prefix. It keeps each entry that is prefix, digits, extension. For example, basePath "out/rip"
// with ".wav" turns "rip12.wav" into (12, "out/rip12.wav").
std::vector<std::pair<int, std::string>> existingOutputs(const std::string& basePath,
                                                         const char* extension) {
  std::vector<std::pair<int, std::string>> found;
  if (basePath.empty() || basePath == "-") return found;
  size_t slash = basePath.rfind('/');
  std::string folder = slash == std::string::npos ? "" : basePath.substr(0, slash + 1);
  std::string prefix = slash == std::string::npos ? basePath : basePath.substr(slash + 1);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  const std::string tail = extension;
  while (const dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // The strict size test demands at least one digit between the prefix and the extension.
    if (name.size() <= prefix.size() + tail.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        !endsWith(name, tail))
      continue;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - tail.size());
    // At most nine digits, so atoi's result always fits in an int.
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::string path = folder + name;
    if (OutputFile::existsAsFile(path)) found.emplace_back(std::atoi(digits.c_str()), path);
  }
  ::closedir(dir);
  // Pairs sort by number and then by path, so "rip1" and "rip01" both come out as 1, next to each
  // other.
  std::sort(found.begin(), found.end());
  return found;
}

bool checkRipStart(RipSettings& settings, RipKind kind, std::string* existingOutput) {
  auto& messages = platform::userMessages();
  // The shut-down question is asked first, even when a later check refuses the start.
  if (settings.shutdownAfter && !messages.question(lookupText(kShutDownQuestion)))
    settings.shutdownAfter = false;
  if (settings.basePath.empty()) {
    messages.warning(lookupText(kNoOutputFolder));
    return false;
  }
  if (settings.basePath == "-") return true;  // the standard output is there to be written
  const char* extension = kind == RipKind::Mp3 ? ".mp3" : ".wav";
  // The probe has the length and place of the real names, but a name no
  // file can have yet.
  std::string probe = settings.basePath + "-XXXXXX" + extension;
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  // The suffix length given to mkstemps is the extension's, so it fills in only the six X's before
  // it; the buffer must be writable and nul-terminated.
  int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(extension)));
  if (fd < 0) {
    messages.warning(
        formatText(kCannotCreateOutput, numberedName(settings.basePath, 0, extension)) + " (" +
        std::strerror(errno) + ")");
    return false;
  }
  ::close(fd);
  ::unlink(name.data());
  if (settings.existing == ExistingFile::Replace) return true;
  auto existing = existingOutputs(settings.basePath, extension);
  if (existing.empty()) return true;
  // The caller gets the lowest-numbered existing file.
  if (existingOutput) {
    *existingOutput = existing.front().second;
    return false;
  }
  // One name a line; a long list is cut, so the box still fits the screen.
  constexpr size_t kListed = 20;
  std::string names;
  for (size_t i = 0; i < existing.size() && i < kListed; ++i)
    names += (i ? "\n" : "") + existing[i].second;
  // With 25 files, 20 are listed, followed by "(and 5 more)".
  if (existing.size() > kListed)
    names += "\n(and " + std::to_string(existing.size() - kListed) + " more)";
  if (!messages.question("These files exist already:\n" + names + "\nReplace them?")) return false;
  // Yes turns the rest of the job into a replacing one.
  settings.existing = ExistingFile::Replace;
  return true;
}

}  // namespace brivane::rip
