// SPDX-License-Identifier: GPL-2.0-or-later
// The time line of an open movie, as TIME arguments and info's duration see it.
#pragma once

#include "engine/Engine.h"
#include "tools/cli/TimeArg.h"

namespace brivane::cli {

// The movie's length in bytes and, where the sound's time line can be
// searched, the byte of a time and the duration of a whole-movie rip.
MovieTimeLine movieTimeLine(Engine& engine);

}  // namespace brivane::cli
