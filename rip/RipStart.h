// SPDX-License-Identifier: GPL-2.0-or-later
// The checks made before a rip starts: shut-down question, output name.
#pragma once

#include "rip/RipJob.h"

namespace brivane::rip {

// Asks whether to shut down afterwards when that is set (No clears it),
// refuses an empty base name (string 173) and makes sure files can be
// created beside the base name (string 299), by creating and deleting a
// fresh, uniquely named file there, so no file of the user's is touched.
// False when the rip must not start; the user has been told why.
bool checkRipStart(RipSettings& settings, RipKind kind);

}  // namespace brivane::rip
