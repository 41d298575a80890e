// SPDX-License-Identifier: GPL-2.0-or-later
// The open movie's sound tracks as the user picks among them: the list the
// rip options page shows, and the choice of one.
#pragma once

#include <string>
#include <vector>

#include "engine/Player.h"

namespace brivane {

struct SoundTrackList {
  std::vector<std::string> names;  // the audio entries of the stream list, in its order
  int selected = -1;               // the one the engine plays; -1: none of them
};

// Empty while the player has no sound.
SoundTrackList listSoundTracks(const Engine& engine, const Player& player);

// Chooses the sound track at index of that list: the player switches to it,
// audio (the profile's options) takes its ids and the extractor hears them.
// Not ok and without a message when there is no such track.
PlayerResult chooseSoundTrack(Engine& engine, Player& player, AudioOptions& audio, int index);

}  // namespace brivane
