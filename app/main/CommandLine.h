// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command line: Brivane [--help] [--version] [FILE].
#pragma once

#include <string>
#include <vector>

namespace brivane::app {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  std::string movie;       // FILE, made absolute; empty when none was given
  std::string screenshot;  // --screenshot PNG: picture of the window, then quit
  std::string error;       // for Action::Usage: what was wrong, for stderr
};

// args without the program name. Words after "--" are files whatever they
// look like. Toolkit options (-platform, -style ...) are taken out by the
// toolkit before this sees the words.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string helpText();

}  // namespace brivane::app
