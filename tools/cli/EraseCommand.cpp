// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli erase: blank a CD-RW.
#include <cstdio>

#include "burner/Drives.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

namespace {

// Filled in by CLI11 when it parses the command line, and read by runErase afterwards.
struct EraseOptions {
  std::string drive;
  bool full = false;
} g_erase;

// Because --drive is required, CLI11 rejects a command line without it before runErase runs.
void defineErase(CLI::App& c) {
  c.add_option("--drive", g_erase.drive, "the drive holding the CD-RW (see 'drives')")
      ->required()
      ->option_text("DEV");
  onceFlag(c, "--full", g_erase.full,
           "erase the whole disc (takes as long as burning it), not only its contents table");
  c.footer(
      "An erase cannot be stopped once the drive has it.\nExit code 0 when done, 1 when it failed, "
      "2 for a wrong command line.");
}

// CliMessages turns the burner's message boxes into stderr lines for the length of the job. Each
// progress report becomes "state NN%" in a 64-byte buffer that snprintf cuts short if needed.
// endProgress runs before the result, so the final message starts on its own line.
int runErase(const std::vector<std::string>& afterDashes) {
  if (!afterDashes.empty()) {
    say("erase takes no files (try erase --help)");
    return kExitUsage;
  }
  CliMessages messages;
  burner::DiscProgress progress;
  progress.writing = [](double percent, const std::string& state) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %3.0f%%", state.c_str(), percent);
    ::brivane::cli::progress(text);
  };
  burner::JobResult result = burner::eraseDisc(g_erase.drive, g_erase.full, progress);
  endProgress();
  if (!result.ok) {
    say(result.message);
    return kExitFailed;
  }
  tell(result.message);
  return kExitDone;
}

const CommandRegistration reg{{"erase", "erase a CD-RW", &defineErase, &runErase}};

}  // namespace

}  // namespace brivane::cli
