// SPDX-License-Identifier: GPL-2.0-or-later
// What one playback did: pictures shown, dropped and late, how far from the
// clock they were shown, how long it ran and what it cost.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace brivane::playback {

struct PlaybackStats {
  uint64_t pictures = 0;  // shown + dropped
  uint64_t shown = 0;
  uint64_t dropped = 0;  // released unshown by the late rule
  uint64_t late = 0;     // shown while the late flag was set
  // |picture time - clock| when each shown picture with a time stamp was
  // handed to the display.
  double maxOffsetMs = 0;
  double meanOffsetMs = 0;
  double movieSeconds = 0;  // movie time played: the later of pictures and sound
  double wallSeconds = 0;   // from play until the end (or now)
  double cpuSeconds = 0;    // process CPU time over the same span
  uint64_t audioUnderruns = 0;
  std::string audioBackend;  // "alsa" or "null"

  // One JSON object with the fields above, in that order.
  std::string toJson() const;
};

// Filled by the playback threads while they play, read by anyone. Every
// operation takes the recorder's own lock.
class PlaybackStatsRecorder {
 public:
  // A new playback starts now: counts, offsets and times restart.
  void begin();
  // The playback has ended now (end of the movie, stop): the times stop.
  void end();

  // Video thread: a picture of the given time (0.1 ms units, with duration)
  // was handed to the display; offsetTenthMs < 0 when it had no time stamp.
  void pictureShown(bool late, int64_t offsetTenthMs, int64_t endTenthMs);
  void pictureDropped(int64_t endTenthMs);
  // Audio thread: sound up to this movie time has been played (written and
  // no longer held by the device).
  void soundPlayed(int64_t endTenthMs);
  void setAudio(const std::string& backend, uint64_t underruns);

  PlaybackStats snapshot() const;

  // CPU time of the whole process so far, seconds.
  static double processCpuSeconds();

 private:
  mutable std::mutex m_lock;
  PlaybackStats m_stats;
  double m_offsetSumMs = 0;
  uint64_t m_offsetCount = 0;
  int64_t m_movieEndTenthMs = 0;
  int64_t m_wallStartTenthMs = 0;
  int64_t m_wallEndTenthMs = -1;  // -1 while running
  double m_cpuStart = 0;
  double m_cpuEnd = -1;
  bool m_begun = false;
};

}  // namespace brivane::playback
