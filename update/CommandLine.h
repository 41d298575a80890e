// SPDX-License-Identifier: GPL-2.0-or-later
// The updater's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brivane::update {

inline constexpr const char* kUsage =
    "usage:update [program] [ver] [URL] [--batch] [--stop-running]";
inline constexpr const char* kRefusedUrl =
    "[URL] require https:// (http:// only to this computer) ";

struct CommandLine {
  std::string program;
  std::string version;
  std::string url;
  bool batch = false;
  bool stopRunning = false;  // batch mode: stop a running product instead of leaving it
};

// Arguments after the program's own name, flags anywhere; words after the
// third are ignored. nullopt for fewer than three words or an unknown flag.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args);

}  // namespace brivane::update
