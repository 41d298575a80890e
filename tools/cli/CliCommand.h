// SPDX-License-Identifier: GPL-2.0-or-later
// The command table of brivane-cli: each command file registers one entry.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace brivane::cli {

struct CliCommand {
  const char* name;     // first word on the command line, e.g. "info"
  const char* summary;  // one line for the list of commands
  // Adds the command's options and positionals to its sub-command; the values
  // land in the command's own state. May add the text shown after them.
  void (*define)(CLI::App& command);
  // Runs the command once the line has been parsed. afterDashes: the words
  // after "--", which are inputs whatever they look like. Returns the
  // process exit code.
  int (*run)(const std::vector<std::string>& afterDashes);
};

// Registers a command at static initialisation; use through a file-scope object:
//   static const CommandRegistration reg{{"info", "...", &defineInfo, &runInfo}};
struct CommandRegistration {
  explicit CommandRegistration(const CliCommand& command);
};

const std::vector<CliCommand>& registeredCommands();

// Word values are taken whatever their case ("WAV", "Source") and given to
// the command in the case listed.
inline auto oneOf(std::vector<std::string> words) {
  return CLI::IsMember(std::move(words), CLI::ignore_case);
}

// Flags that say the same thing twice are a mistake on the line, as repeated
// options are.
inline CLI::Option* onceFlag(CLI::App& command, const std::string& name, bool& value,
                             const std::string& help) {
  return command.add_flag(name, value, help)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

}  // namespace brivane::cli
