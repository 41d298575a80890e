// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a movie and driving its playback: the engine calls behind the
// player's buttons, the time track and the command line's play.
//
//   Engine engine;                       // modules discovered
//   Player player(engine);
//   player.startPlayer(std::make_unique<NullDisplay>());
//   PlayerResult r = player.openMovie(path, options);   // first picture shown
//   if (!r.ok) show r.message
//   player.play();  ...  player.stop();
//   for (auto& m : player.takeMessages()) show m.text   // from the threads
//
// All calls are for one thread (the user-interface thread). Results carry the
// text to show; the player itself never shows a box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "picture/PictureFilterChain.h"
#include "playback/AudioPlaybackThread.h"
#include "playback/PlaybackClock.h"
#include "playback/PlaybackMessages.h"
#include "playback/PlaybackStats.h"
#include "playback/VideoPlaybackThread.h"
#include "settings/Profile.h"

namespace brivane {

class ProfileList;

// Where the sound goes: ALSA's "default" device, falling back to the null
// device with a warning (Auto); ALSA or fail (Alsa); the null device (Null).
enum class SoundOutput { Auto, Alsa, Null };

struct PlayerResult {
  bool ok = false;
  std::string message;  // for a person; empty when there is nothing to say
  bool warning = true;  // else an information box
};

struct MovieOpenOptions {
  OpenStreamsOptions streams;  // audio track, the modules' windows
  Profile profile;             // the current profile: picture and sound settings
  // When given, the profile copy with the movie's frame rate is kept as
  // "Default" in it.
  ProfileList* profiles = nullptr;
  bool autoIdct = true;    // the decoder's own (fastest) iDCT choice ...
  int32_t idctIndex = -1;  // ... or this one
  std::string programDir;  // where Plugins/ holds the iDCT modules; empty: beside the program
};

class Player {
 public:
  static constexpr const char* kJobRunningText =
      "A rip is using the movie's sound. Cancel the rip first, then try again.";

  explicit Player(Engine& engine);
  // Stops the player.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Makes display the engine's display (a null display when none is given
  // and the engine has none) and zeroes the counters. Call once, before the
  // first open.
  PlayerResult startPlayer(std::unique_ptr<MovieDisplay> display = nullptr);
  // Stops and deletes both playback threads. The movie stays open but
  // cannot be played until the next open.
  void stopPlayer();

  // Takes effect at the next open.
  void setSoundOutput(SoundOutput output, std::string alsaDevice = "default");

  // Opens the movie at path and shows its first picture. A missing file
  // leaves the movie that was open as it was; any later failure leaves no
  // movie open, and no call reaches the deleted objects.
  PlayerResult openMovie(const std::string& path, const MovieOpenOptions& options);
  bool hasMovie() const { return m_hasMovie; }
  bool hasPictures() const { return m_hasMovie && m_engine.videoDecoder != nullptr; }
  bool hasSound() const { return m_hasMovie && m_engine.audioExtractor != nullptr; }

  // Plays from the picture on show, sound and pictures together. Does
  // nothing at the end of the movie (position 1000).
  PlayerResult play();
  // Stops pictures and sound; does nothing while nothing plays.
  PlayerResult stop();
  // Stops and shows the first or the last picture.
  PlayerResult showFirst();
  PlayerResult showLast();
  // Stops and shows the next I picture at permille (0 to 1000) of the
  // movie's bytes. Dropped (ok, with *dropped set) while the video thread
  // still has a command waiting, so a dragged slider does not pile seeks up.
  PlayerResult seekPermille(int32_t permille, bool* dropped = nullptr);
  PlayerResult seekBytes(int64_t position, bool* dropped = nullptr);
  // Switches the sound to another audio stream of the movie.
  PlayerResult selectAudioStream(uint8_t streamId, uint8_t subStreamId);

  // The time track: byte position of the picture on show as per-mille of
  // the movie; -1 with no movie open.
  int32_t positionPermille() const;
  int64_t positionBytes() const;
  int64_t lengthBytes() const { return m_lengthBytes; }
  // The movie's duration in ms: as the module reports it, else as measured
  // on the movie's time line, else estimated from the bit rates; 0 when
  // unknown.
  int64_t durationMs() const;
  // The headers' bit rate is a ceiling most streams stay well below, so the
  // estimate falls short; whoever can measure the time line sets this. The
  // next open clears it.
  void setMeasuredDurationMs(int64_t ms) { m_measuredDurationMs = ms; }
  // True while pictures or sound play (the sound also while the device
  // plays out its last buffers).
  bool isPlaying() const;
  // Waits up to timeoutMs for playback to end by itself; true when it has.
  bool waitUntilStopped(int timeoutMs);
  // Movie time on the playback clock, 0.1 ms units.
  int64_t clockTenthMs() const { return m_clock.now(); }
  // Where the sound of the last play started: the pack before the picture
  // play started from. The clock counts from that pack's first sound.
  int64_t soundStartBytes() const { return m_soundStartBytes; }

  // Statistics of the last play (or of the one still running).
  playback::PlaybackStats stats() const;
  // What the playback threads had to say since the last call.
  std::vector<playback::PlaybackMessage> takeMessages() { return m_messages.take(); }

  int32_t idctIndex() const { return m_idctIndex; }
  const Profile& profile() const { return m_profile; }
  const PictureParameters& pictureParameters() const { return m_chainParams; }
  playback::VideoPlaybackThread* videoThread() { return m_video.get(); }
  playback::AudioPlaybackThread* audioThread() { return m_audio.get(); }
  playback::PlaybackClock& clock() { return m_clock; }

 private:
  PlayerResult refusal() const;
  PlayerResult stopAndShow(int32_t command, int64_t soundPosition);
  void stopThreads();
  // Back to "no movie": threads, decoders and handles gone.
  void closeMovie();
  PlayerResult failOpen(std::string message);
  // The steps of an open, in their order.
  void forgetMovie();
  // False when neither the pictures nor the sound can be decoded.
  bool makeDecoders(const OpenStreamsResult& streams, const MovieOpenOptions& options);
  void takeMovieFacts(const MovieOpenOptions& options);
  // False when the profile's picture settings do not fit the pictures.
  bool setUpVideo(playback::VideoThreadSetup& setup);
  bool openSound(const MovieOpenOptions& options, playback::AudioThreadSetup& setup,
                 std::string* error);

  Engine& m_engine;
  playback::PlaybackClock m_clock;
  playback::PlaybackStatsRecorder m_stats;
  playback::PlaybackMessages m_messages;
  std::unique_ptr<playback::VideoPlaybackThread> m_video;
  std::unique_ptr<playback::AudioPlaybackThread> m_audio;
  bool m_started = false;
  bool m_hasMovie = false;
  SoundOutput m_soundOutput = SoundOutput::Auto;
  std::string m_alsaDevice = "default";
  Profile m_profile;
  PictureParameters m_chainParams;
  int32_t m_idctIndex = -1;
  int64_t m_lengthBytes = 0;
  int64_t m_measuredDurationMs = 0;
  int64_t m_soundOnlyPosition = 0;  // where play starts when there are no pictures
  int64_t m_soundStartBytes = 0;
  uint64_t m_playsPosted = 0;  // play commands posted to the video thread
};

}  // namespace brivane
