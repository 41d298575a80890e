// SPDX-License-Identifier: GPL-2.0-or-later
// The time line of an open movie, as TIME arguments and info's duration see it.
#pragma once

#include "audio/AudioExtractor.h"
#include "engine/Engine.h"
#include "engine/TimeArg.h"

namespace brivane {

// The movie's length in bytes and, through the sound the extractor has
// selected (probed; null when the movie has none), the byte at which a
// time of the whole-movie rip is reached and, with withDuration, that rip's
// duration. The searches move the extractor's stream position: seek before
// reading on. Without an extractor, times in seconds are refused.
MovieTimeLine movieTimeLine(Engine& engine, const AudioExtractor* extractor,
                            bool withDuration = false);

}  // namespace brivane
