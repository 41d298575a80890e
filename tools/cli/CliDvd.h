// SPDX-License-Identifier: GPL-2.0-or-later
// The titles and chapters of a DVD the command line opened.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Engine.h"
#include "plugins/dvd/DvdDisc.h"
#include "tools/cli/CliOpen.h"

namespace brivane::cli {

// The disc behind the open movie when the DVD module reads it, with the title
// the module reads chosen; nullopt for any other movie.
std::optional<dvd::DvdDisc> openDvdDisc(const Engine& engine, const CliOpenOptions& options);

// Where each chapter of the title begins on the time line of a rip of the
// whole title, in 27 MHz ticks: the time of the first frame of the sound
// stream (streamId, subStreamId) stamped at or after the chapter's first
// byte, on the time line the packet reader builds for a rip. Cells restart
// their clocks and the reader lays each cell's sound to follow on from the
// last one's, so this is where the chapter's sound begins in the rip, which
// neither the IFO's times nor the cell's first pack clock tell. Reads the
// title through pair from the start; a chapter with no sound after its start
// gets the last time reached.
std::vector<int64_t> chapterTimes(const StreamPair* pair, const dvd::DvdTitle& title,
                                  uint8_t streamId, uint8_t subStreamId);

}  // namespace brivane::cli
