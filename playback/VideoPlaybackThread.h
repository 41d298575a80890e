// SPDX-License-Identifier: GPL-2.0-or-later
// The video playback thread: asks the decoder for pictures in display order,
// waits for each picture's time on the playback clock, runs the filter chain
// and hands the result to the display. Driven by numbered commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "picture/FrameBuffer.h"
#include "picture/FramePool.h"
#include "picture/PictureFilterChain.h"
#include "platform/WorkerThread.h"
#include "playback/PlaybackClock.h"
#include "playback/PlaybackMessages.h"
#include "playback/PlaybackStats.h"

namespace brivane {
class CVideoDecoder;
class MovieDisplay;
namespace video {
class PictureStore;
}
}  // namespace brivane

namespace brivane::playback {

struct VideoThreadSetup {
  // The open movie's decoder; null when its video cannot be decoded: the
  // thread then only answers its commands.
  CVideoDecoder* decoder = nullptr;
  PlaybackClock* clock = nullptr;   // required
  MovieDisplay* display = nullptr;  // may be null: pictures go nowhere
  PictureParameters picture;        // the filter chain is built from these
  int32_t idctIndex = -1;
  uint8_t film = 0;
  int64_t totalLengthBytes = 0;            // the movie's length
  PlaybackStatsRecorder* stats = nullptr;  // may be null
  PlaybackMessages* messages = nullptr;    // may be null
};

class VideoPlaybackThread : public platform::WorkerThread {
 public:
  // Commands (argument: a byte position where noted).
  static constexpr int32_t kSeekKey = 3;       // (position) seek, show the next I picture
  static constexpr int32_t kShowFirst = 4;     // seek to 0, show the first picture
  static constexpr int32_t kShowLast = 5;      // seek to the end, show the last picture
  static constexpr int32_t kStopAndTell = 12;  // stop; the reply is where a play starts reading
  static constexpr int32_t kPlay = 13;         // play from the pack before that position
  static constexpr int32_t kStop = 15;

  static constexpr int32_t kPoolFrames = 3;
  // A picture this late (0.1 ms units) or later sets the late flag; while
  // it is set, only every kLateShowEvery-th picture is shown.
  static constexpr int64_t kLateTenthMs = 2500;
  static constexpr uint64_t kLateShowEvery = 20;
  static constexpr int64_t kLongestWaitTenthMs = 10000;

  enum class Mode : int { Idle, Playing, StepForward, StepBack, StepKeyForward };

  explicit VideoPlaybackThread(const VideoThreadSetup& setup);
  ~VideoPlaybackThread() override;

  Mode mode() const { return m_mode.load(std::memory_order_acquire); }
  // Pictures handled (shown or dropped) since the last play command.
  uint64_t pictureCount() const { return m_counter.load(std::memory_order_relaxed); }
  // The decoder's byte position as of the last picture or command, for the
  // time track: read here, the decoder itself is never touched from another
  // thread while this one decodes.
  int64_t position() const { return m_position.load(std::memory_order_relaxed); }
  // Play commands executed so far, so that a sender can tell whether the
  // one it posted has been taken yet.
  uint64_t playsExecuted() const { return m_plays.load(std::memory_order_acquire); }

 protected:
  void run() override;

 private:
  void runWithoutDecoder();
  // Builds the filter chain and the frame pool; false (and a message) when
  // the picture settings cannot be met.
  bool preparePictures();
  // One turn of the loop once the commands are taken: the next picture of
  // the mode, shown or dropped.
  void advance();
  // The decoder's next picture, paced to its time; null at the end of the
  // movie, which posts a stop.
  FrameBuffer* nextPlayedPicture(bool* show, int64_t* offsetTenthMs);
  // Filters and shows the frame (or counts it dropped) and gives it back to
  // the pool.
  void present(FrameBuffer& frame, bool show, bool playing, int64_t offsetTenthMs);
  // Executes one command; false for quit.
  bool execute(const platform::WorkerMessage& message);
  void stopDecoder();
  bool startDecoder(int64_t rangeStart, bool rangeMode);
  void seekAndStep(int64_t position, Mode step);
  // Runs the mode's step once and copies the picture into a pool frame.
  FrameBuffer* stepPicture();
  // Decodes the movie's last group forward and leaves the last picture it
  // shows in *store; false when no picture can be found.
  bool stepToLastPicture(const video::PictureStore*& store);
  // Waits for the frame's time; returns whether it is to be shown.
  // A picture up to kLongestWaitTenthMs early waits for its time, re-reading
  // the clock every four frames (the sound may move it); one further ahead
  // (a jump in the time stamps) waits four frames at most, so the pictures
  // never freeze.
  bool pace(const FrameBuffer& frame, int64_t* offsetTenthMs);
  void setMode(Mode mode);

  VideoThreadSetup m_setup;
  std::atomic<Mode> m_mode{Mode::Idle};
  std::atomic<uint64_t> m_counter{0};
  std::atomic<uint64_t> m_plays{0};
  std::atomic<int64_t> m_position{0};
  bool m_late = false;
  bool m_decoderRunning = false;
  bool m_unstored = false;  // a picture was shown since the last store
  // Where the next play starts reading when not right after the picture on
  // show: the movie's start while its first picture is on show by a step,
  // so that the play shows that picture at its time and reads the sound
  // multiplexed before the next one. -1: after the picture on show.
  int64_t m_playFrom = -1;

  PictureFilterChain m_chain;
  FrameBuffer m_output;
  std::unique_ptr<FramePool> m_pool;
};

}  // namespace brivane::playback
