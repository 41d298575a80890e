// SPDX-License-Identifier: GPL-2.0-or-later
// The titles and chapters of a DVD the command line opened.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/AudioExtractor.h"
#include "dvdinfo/DvdDisc.h"
#include "engine/Engine.h"
#include "tools/cli/CliOpen.h"

namespace brivane::cli {

// True when the DVD module reads the open movie.
bool readsDvd(const Engine& engine);

// The disc behind the open movie when the DVD module reads it, with the title
// the module reads chosen; nullopt for any other movie.
std::optional<dvd::DvdDisc> openDvdDisc(const Engine& engine, const CliOpenOptions& options);

// Where each chapter of the title begins on the time line of a rip of the
// whole title, in 27 MHz ticks: the time of the first frame of the
// extractor's sound stamped at or after the chapter's first byte. Cells
// restart their clocks and a rip lays each cell's sound to follow on from
// the last one's, and the sound starts a little after each cell's first pack
// clock, so this is neither the IFO's time nor the cell's clock. It is the
// time line --from and --to are read on, and where --split-chapters cuts:
// info lists these times. extractor: probed, with the stream to rip
// selected; its stream position moves. A chapter with no sound after its
// start gets the end of the sound.
std::vector<int64_t> chapterTimes(const AudioExtractor& extractor, int64_t lengthBytes,
                                  const dvd::DvdTitle& title);

}  // namespace brivane::cli
