// SPDX-License-Identifier: GPL-2.0-or-later
// The open movie's sound read beside the player: its outline for the window,
// and the time being heard for the In and Out keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "audio/AudioExtractor.h"
#include "audio/WaveformSummary.h"
#include "base/StreamPair.h"
#include "engine/Engine.h"
#include "engine/RipRange.h"
#include "settings/Profile.h"

namespace brivane {

class Player;
class WaveformBuilder;
namespace rip {
class ExtractorRipSource;
}

// The open movie's sound through a handle of its own on the movie: reading
// it never moves the player's sound, which may be playing meanwhile.
class OwnSoundReading {
 public:
  OwnSoundReading() = default;
  ~OwnSoundReading();
  OwnSoundReading(const OwnSoundReading&) = delete;
  OwnSoundReading& operator=(const OwnSoundReading&) = delete;

  // Opens the engine's movie again and selects the engine's sound track.
  // False when the movie has no sound or cannot be opened again.
  bool open(const Engine& engine);
  AudioExtractor& extractor() { return m_extractor; }

 private:
  StreamPair m_pair;  // the extractor's reader holds its address
  AudioExtractor m_extractor;
};

// The outline of the open movie's whole sound track, as a rip of the whole
// movie at the sound's own rate with the profile's sound options reads it,
// built on a thread of its own.
class SoundOutline {
 public:
  SoundOutline();
  // Stops a running build.
  ~SoundOutline();
  SoundOutline(const SoundOutline&) = delete;
  SoundOutline& operator=(const SoundOutline&) = delete;

  // Stops the build in hand and starts one for the engine's movie and
  // sound track. Null when the movie has no sound that can be read.
  std::shared_ptr<WaveformSummary> start(const Engine& engine, AudioOptions audio,
                                         int64_t lengthBytes);
  // Ends the build within a block and closes the movie's extra handle.
  void stop();
  bool running() const;

 private:
  std::unique_ptr<OwnSoundReading> m_reading;
  std::unique_ptr<rip::ExtractorRipSource> m_source;
  std::unique_ptr<WaveformBuilder> m_builder;
  std::shared_ptr<WaveformSummary> m_summary;
};

// The time being heard, in seconds on the whole movie's time line: while the
// movie plays, where the sound started plus what the playback clock says has
// been heard since; else the sound of the picture on show. Null without
// sound.
std::optional<double> heardSeconds(Engine& engine, const Player& player);

// Moves one end of the engine's range to the time being heard, as a time
// typed for that end would (the same refusals, text and per-mille).
TypedRangeTime markHeardTime(Engine& engine, const Player& player, RangeEnd end);
// The same for a time in seconds on the whole movie's time line (an edge
// dragged on the outline), to the millisecond.
TypedRangeTime markTime(Engine& engine, const Player& player, RangeEnd end, double seconds);

}  // namespace brivane
