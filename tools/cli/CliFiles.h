// SPDX-License-Identifier: GPL-2.0-or-later
// The output file of a command that writes one stream (extract, frames): the
// same rules as a rip's files, and the same words when they stop or fail.
#pragma once

#include <string>

#include "audio/OutputFile.h"

namespace brivane::cli {

// Opens path ("-": stdout) for the command; an existing file only with
// overwrite. Says why when it cannot.
bool openCommandOutput(OutputFile& out, const std::string& path, bool overwrite);

// Ends the command's output and returns the exit code: stopped by a signal,
// the file goes (an old one stays); after a failed write, what was written
// stays (cut short) unless it would replace an older file; else the file is
// committed. kExitDone only when the whole output is on disk under its name.
int finishCommandOutput(OutputFile& out, const std::string& path, bool writeFailed);

}  // namespace brivane::cli
