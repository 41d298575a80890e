// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli: open a movie, list its streams and rip its sound without the GUI.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/cli/CliCommand.h"

namespace brivane::cli {

static std::vector<CliCommand>& table() {
  static std::vector<CliCommand> commands;
  return commands;
}

CommandRegistration::CommandRegistration(const CliCommand& command) { table().push_back(command); }

const std::vector<CliCommand>& registeredCommands() { return table(); }

}  // namespace brivane::cli

namespace {

void printHelp(FILE* out) {
  std::fprintf(out, "Usage: brivane-cli COMMAND [OPTIONS]\n\nCommands:\n");
  auto commands = brivane::cli::registeredCommands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const auto& c : commands) {
    std::fprintf(out, "  %s\n", c.usage);
    if (c.help && *c.help) {
      // Indent every line of the command's option text.
      const char* p = c.help;
      while (*p) {
        const char* end = std::strchr(p, '\n');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        std::fprintf(out, "      %.*s\n", static_cast<int>(len), p);
        p += len + (end ? 1 : 0);
      }
    }
  }
  std::fprintf(out, "\n  help, --help   show this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    printHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : brivane::cli::registeredCommands()) {
    if (!std::strcmp(argv[1], c.name)) {
      std::vector<std::string> args(argv + 2, argv + argc);
      return c.run(args);
    }
  }
  std::fprintf(stderr, "brivane-cli: unknown command '%s' (try --help)\n", argv[1]);
  return 2;
}
