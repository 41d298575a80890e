// SPDX-License-Identifier: GPL-2.0-or-later
// Listing and choosing the sound tracks of a movie with two of them.
#include <gtest/gtest.h>

#include "engine/SoundTracks.h"
#include "playback/NullDisplay.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

// Runs the player with a null display and null sound output; the two tracks come from a fixture
// VOB opened through the input modules found in the test plugin directory.
TEST(SoundTracks, ChoosingATrackSwitchesPlayerProfileAndList) {
  Engine engine;
  engine.inputModules.discoverIn(test::pluginDir());
  Player player(engine);
  player.startPlayer(std::make_unique<NullDisplay>());
  player.setSoundOutput(SoundOutput::Null);
  EXPECT_TRUE(listSoundTracks(engine, player).names.empty()) << "no movie, no tracks";
  MovieOpenOptions options;
  options.programDir = test::binDir();
  ASSERT_TRUE(player.openMovie(test::fixtureDir() + "dvd-two-ac3.vob", options).ok);

  SoundTrackList tracks = listSoundTracks(engine, player);
  ASSERT_EQ(tracks.names.size(), 2u);
  EXPECT_EQ(tracks.selected, 0);

  AudioOptions audio;
  // Choosing index 1 must leave the audio options and the engine naming the same stream and
  // sub-stream, and the list must then mark that index as selected.
  ASSERT_TRUE(chooseSoundTrack(engine, player, audio, 1).ok);
  EXPECT_EQ(audio.streamId, engine.audioStreamId);
  EXPECT_EQ(audio.subStreamId, engine.audioSubStreamId);
  EXPECT_EQ(listSoundTracks(engine, player).selected, 1);

  // Index 2 lies past the two listed tracks, so the choice is refused with no message and the
  // earlier choice stays selected.
  const PlayerResult none = chooseSoundTrack(engine, player, audio, 2);
  EXPECT_FALSE(none.ok);
  EXPECT_TRUE(none.message.empty()) << "nothing to tell: the list offers no such track";
  EXPECT_EQ(listSoundTracks(engine, player).selected, 1);
}

}  // namespace
}  // namespace brivane
