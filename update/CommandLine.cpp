// SPDX-License-Identifier: GPL-2.0-or-later
// The updater's command line.
#include "update/CommandLine.h"

namespace brivane::update {

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    // Known flags are tested before the dash test, so they count anywhere. A lone "-" has size 1
    // and is kept as a word. For {"p", "--batch", "1.0", "u"} the result is batch true, program
    // "p", version "1.0", url "u".
    if (arg == "--batch")
      line.batch = true;
    else if (arg == "--stop-running")
      line.stopRunning = true;
    else if (arg.size() > 1 && arg.front() == '-')
      return std::nullopt;
    else
      words.push_back(arg);
  }
  if (words.size() < 3) return std::nullopt;
  line.program = words[0];
  line.version = words[1];
  line.url = words[2];
  return line;
}

}  // namespace brivane::update
