// SPDX-License-Identifier: GPL-2.0-or-later
// The command table of brivane-cli: each command file registers one entry.
#pragma once

#include <string>
#include <vector>

namespace brivane::cli {

struct CliCommand {
  const char* name;     // first word on the command line, e.g. "info"
  const char* usage;    // one line: "info FILE [--audio-track N] [--json]"
  const char* help;     // the options, one per line, shown by --help
  // args: the words after the command name. Returns the process exit code.
  int (*run)(const std::vector<std::string>& args);
};

// Registers a command at static initialisation; use through a file-scope object:
//   static const CommandRegistration reg{{"info", "...", "...", &runInfo}};
struct CommandRegistration {
  explicit CommandRegistration(const CliCommand& command);
};

const std::vector<CliCommand>& registeredCommands();

}  // namespace brivane::cli
