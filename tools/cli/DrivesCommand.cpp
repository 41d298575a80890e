// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli drives: the CD drives a burn can use, one a line on stdout.
#include <cstdio>

#include "burner/Drives.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOutput.h"

namespace brivane::cli {

namespace {

// drives has no options of its own, only the footer describing its output.
void defineDrives(CLI::App& c) {
  c.footer(
      "Prints ADDRESS<TAB>VENDOR PRODUCT<TAB>writes-cd|reads-only for each drive;\n"
      "nothing when there is none. Exit code 0, or 1 when the scan failed.");
}

// Any argument is a usage error. A failed scan exits with 1, but finding no drive is a success
// with nothing on stdout, so scripts get an empty list; the note about it is hidden in quiet mode.
int runDrives(const std::vector<std::string>& afterDashes) {
  if (!afterDashes.empty()) {
    say("drives takes no arguments");
    return kExitUsage;
  }
  burner::DriveScan scan = burner::scanDrives();
  if (!scan.ok) {
    say(scan.error);
    return kExitFailed;
  }
  if (scan.drives.empty()) tell("no CD drive found");
  for (const auto& d : scan.drives)
    std::printf("%s\t%s %s\t%s\n", d.address.c_str(), d.vendor.c_str(), d.product.c_str(),
                d.writesCd ? "writes-cd" : "reads-only");
  return kExitDone;
}

// Registers the command by constructing a CommandRegistration object at namespace scope.
const CommandRegistration reg{
    {"drives", "list the CD drives a burn can use", &defineDrives, &runDrives}};

}  // namespace

}  // namespace brivane::cli
