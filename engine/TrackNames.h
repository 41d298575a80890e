// SPDX-License-Identifier: GPL-2.0-or-later
// The names the open movie's sound tracks are listed by in the program's
// track lists: what each track holds, read from its first frame header.
#pragma once

#include <string>
#include <vector>

#include "audio/TrackName.h"

namespace brivane {

struct Engine;

// The facts of each audio entry of the engine's stream list (in list
// order), from the first frame header of each track near the movie's start,
// read through a handle of its own on the module that opened the movie (the
// playback threads keep theirs). Tracks whose header was not met keep their
// ids and codec only.
std::vector<TrackFacts> probeSoundTracks(const Engine& engine);

// The name of each audio entry, in list order: built from facts where the
// module gave the bare id name that the program-stream scan gives ("MPEG
// Audio 0xC0 ", "AC3 Audio 0x80 in private stream 0xBD"); a module's own
// name (a DVD's, with the disc's language) is kept. The track's number is
// added when there is more than one track.
std::vector<std::string> soundTrackNames(const Engine& engine,
                                         const std::vector<TrackFacts>& facts);

}  // namespace brivane
