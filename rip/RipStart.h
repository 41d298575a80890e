// SPDX-License-Identifier: GPL-2.0-or-later
// The checks made before a rip starts: shut-down question, output names.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rip/RipJob.h"

namespace brivane::rip {

// The files of a job's numbered outputs that are there already: every
// basePath + digits + extension that is a regular file or a link, whatever
// the number, sorted by number. Devices and FIFOs are not counted: they are
// written as given.
std::vector<std::pair<int, std::string>> existingOutputs(const std::string& basePath,
                                                         const char* extension);

// Asks whether to shut down afterwards when that is set (No clears it),
// refuses an empty base name (string 173) and makes sure files can be
// created beside the base name (string 299 and the system's reason), by
// creating and deleting a fresh, uniquely named file there, so no file of
// the user's is touched.
// When settings.existing is Refuse and an output file of the job exists
// already: with existingOutput, names that file there and returns false
// without a message, for the caller to word the refusal; without, asks the
// user whether to replace the files (Yes sets settings.existing to Replace).
// False when the rip must not start; the user has been told why.
bool checkRipStart(RipSettings& settings, RipKind kind, std::string* existingOutput = nullptr);

}  // namespace brivane::rip
