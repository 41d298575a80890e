// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli: open a movie, list its streams and rip its sound without the GUI.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "BrivaneVersion.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

static std::vector<CliCommand>& table() {
  static std::vector<CliCommand> commands;
  return commands;
}

CommandRegistration::CommandRegistration(const CliCommand& command) { table().push_back(command); }

const std::vector<CliCommand>& registeredCommands() { return table(); }

}  // namespace brivane::cli

using namespace brivane::cli;

namespace {

using Subcommands = std::vector<std::pair<CLI::App*, const CliCommand*>>;

// The program's options and help, and a sub-command per registered command,
// in the order of their names.
Subcommands defineProgram(CLI::App& app, bool& version) {
  app.name(kProgramName);
  app.require_subcommand(1);
  app.fallthrough(false);
  app.add_flag("--version", version, "print the version and exit");
  app.footer(
      "Run 'brivane-cli COMMAND --help' for a command's options.\n"
      "Exit codes: 0 done, 1 failed, 2 wrong command line, 128 + N stopped by signal N.");
  static std::vector<CliCommand> commands = registeredCommands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
  Subcommands subs;
  for (const auto& c : commands) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    c.define(*sub);
    subs.emplace_back(sub, &c);
  }
  return subs;
}

// Words after "--" are inputs, whatever they look like; they are kept from
// the parser, which would take them for options of the command.
std::vector<std::string> takeAfterDashes(std::vector<std::string>& words) {
  std::vector<std::string> afterDashes;
  auto dashes = std::find(words.begin(), words.end(), "--");
  if (dashes != words.end()) {
    afterDashes.assign(dashes + 1, words.end());
    words.erase(dashes, words.end());
  }
  return afterDashes;
}

// What is answered before the parser sees the line: --version alone, and a
// first word that names no command. -1 when the parser goes on; "help"
// becomes --help.
int answerBeforeParsing(std::vector<std::string>& words, const Subcommands& subs) {
  if (words.size() == 1 && words[0] == "--version") {
    std::printf("%s %s\n", kProgramName, brivane::kProgramVersion);
    return kExitDone;
  }
  if (!words.empty() && words[0] == "help") words[0] = "--help";
  if (!words.empty() && words[0][0] != '-' &&
      std::none_of(subs.begin(), subs.end(),
                   [&](const auto& sub) { return words[0] == sub.second->name; })) {
    say("unknown command '" + words[0] + "' (try --help)");
    return kExitUsage;
  }
  return -1;
}

// Parses the line; -1 when a command is to run, else the exit code of the
// help shown or the mistake said.
int parseLine(CLI::App& app, std::vector<std::string> words, const bool& version) {
  const bool noWords = words.empty();
  try {
    std::reverse(words.begin(), words.end());  // CLI11 takes them from the back
    app.parse(words);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, std::cout, std::cerr) == 0 ? kExitDone : kExitUsage;
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, std::cout, std::cerr) == 0 ? kExitDone : kExitUsage;
  } catch (const CLI::ParseError& e) {
    if (noWords || version) {
      std::cerr << app.help();
      return kExitUsage;
    }
    say(std::string(e.what()) + " (try --help)");
    return kExitUsage;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Takes the sound track out of a movie (MPEG-1/2 program streams, DVD .vob,\n"
      "Video CD and Super Video CD .DAT files)."};
  bool version = false;
  const Subcommands subs = defineProgram(app, version);
  std::vector<std::string> words(argv + 1, argv + argc);
  const std::vector<std::string> afterDashes = takeAfterDashes(words);
  if (int code = answerBeforeParsing(words, subs); code >= 0) return code;
  if (int code = parseLine(app, std::move(words), version); code >= 0) return code;
  for (auto& [sub, command] : subs)
    if (sub->parsed()) return command->run(afterDashes);
  return kExitUsage;
}
