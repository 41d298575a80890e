// SPDX-License-Identifier: GPL-2.0-or-later
// File-system services: the program's own folders and listing by pattern.
#pragma once

#include <string>
#include <vector>

namespace brivane::platform {

// Directory that holds the running program, without a trailing '/'
// (from /proc/self/exe). Empty if it cannot be found.
std::string programDirectory();

// The folder that holds Plugins/, the encoder and burner libraries and the
// updater, for a program in programDir: programDir itself when Plugins/ is
// beside the program (the build folder, a folder the program was unpacked
// in), else programDir/../lib/brivane when Plugins/ is there (a program
// installed as <prefix>/bin/brivane). Never has a trailing '/'; programDir
// when neither holds Plugins/, so the caller names the folder it looked in.
std::string moduleDirectoryFor(const std::string& programDir);

// moduleDirectoryFor(programDirectory()).
std::string moduleDirectory();

// True for the folders of an installed program: its <prefix>/bin and its
// <prefix>/lib/brivane with what is below it. They belong to the package
// manager, so nothing the program writes goes there, even when they are
// writable (the program run by root).
bool isInstalledProgramFolder(const std::string& dir);

// Names (not paths) of the regular files in dir whose names match the shell
// pattern (e.g. "*.mism.plugin"), sorted by name in byte order. A missing or
// unreadable directory gives an empty list.
std::vector<std::string> listMatching(const std::string& dir, const std::string& pattern);

// Writes data to path through a temporary file in the same directory, flushed
// to disk and renamed over path, so a crash leaves either the old or the new
// file, never a torn one. Creates missing parent directories. On failure
// returns false and, when error is given, says why.
bool writeFileAtomically(const std::string& path, const void* data, size_t sizeBytes,
                         std::string* error = nullptr);

// Reads a whole file. Returns false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& out);

}  // namespace brivane::platform
