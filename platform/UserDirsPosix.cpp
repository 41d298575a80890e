// SPDX-License-Identifier: GPL-2.0-or-later
// The user's well-known folders from user-dirs.dirs and the environment.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/UserDirs.h"
#include "platform/UserStore.h"

namespace brivane::platform {

namespace {

// A lone "/" is kept; "/home/a//" becomes "/home/a".
std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// An absolute folder that is not the home folder itself, else "".
std::string usable(std::string folder, const std::string& home) {
  if (folder.empty() || folder[0] != '/') return "";
  folder = withoutTrailingSlash(folder);
  // Both sides are trimmed, so "/home/a/" still counts as the home folder and is rejected as a
  // turned-off folder.
  if (!home.empty() && folder == withoutTrailingSlash(home)) return "";
  return folder;
}

std::string expandHome(const std::string& value, const std::string& home) {
  for (std::string_view prefix : {"${HOME}", "$HOME"}) {
    // "$HOME/Music" with home "/home/a" gives "/home/a/Music". A bare "$HOME" gives the home
    // itself, which usable() then rejects.
    if (value.compare(0, prefix.size(), prefix) != 0) continue;
    std::string_view rest = std::string_view(value).substr(prefix.size());
    if (!rest.empty() && rest[0] != '/') return "";  // $HOMEX is another variable
    // Without a known home a $HOME value cannot be expanded and yields "".
    return home.empty() ? "" : home + std::string(rest);
  }
  // Any other value is returned unchanged; usable() rejects it when it is relative.
  return value;
}

// The shell word of a value: double quotes with \" \\ \$ \` escapes, or bare.
std::string unquote(std::string_view word) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c == '"') {
      // Quotes are dropped and only switch the mode, so in "$HOME/My Music" the blank inside them
      // is kept.
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < word.size() &&
               (!quoted ||
                std::string_view("\"\\$`").find(word[i + 1]) != std::string_view::npos)) {
      out.push_back(word[++i]);
    } else if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
      // An unquoted blank or '#' ends the word, cutting off trailing text or a comment.
      break;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string userDirFromFile(const std::string& fileText, const std::string& key,
                            const std::string& home) {
  std::istringstream lines(fileText);
  std::string line, found;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view rest = std::string_view(line).substr(start);
    // The key must be followed directly by '=': "XDG_MUSIC_DIRS=" and "XDG_MUSIC_DIR =" do not
    // match.
    if (rest.substr(0, key.size()) != key || rest.substr(key.size(), 1) != "=") continue;
    // The last assignment wins, as when the shell reads the file.
    found = usable(expandHome(unquote(rest.substr(key.size() + 1)), home), home);
  }
  // This is the result of the last matching line, so a later unusable assignment yields "" even
  // after a usable one.
  return found;
}

std::string userMusicDirectory() {
  const char* homeVar = std::getenv("HOME");
  // A relative or missing HOME counts as no known home, which disables $HOME expansion and the
  // ~/Music fallback.
  std::string home = homeVar && homeVar[0] == '/' ? withoutTrailingSlash(homeVar) : "";
  std::string configRoot = userConfigRoot();
  if (!configRoot.empty()) {
    std::ifstream in(configRoot + "/user-dirs.dirs", std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      std::string folder = userDirFromFile(text.str(), "XDG_MUSIC_DIR", home);
      // An empty result falls through to the environment variable.
      if (!folder.empty()) return folder;
    }
  }
  if (const char* env = std::getenv("XDG_MUSIC_DIR")) {
    std::string folder = usable(env, home);
    if (!folder.empty()) return folder;
  }
  return home.empty() ? "" : home + "/Music";
}

}  // namespace brivane::platform
