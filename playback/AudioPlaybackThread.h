// SPDX-License-Identifier: GPL-2.0-or-later
// The audio playback thread: pulls PCM from the audio extractor, writes it to
// the sound device and sets the playback clock from the sound heard. The
// sole user of the device. Driven by numbered commands, each replied to.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/WaveOut.h"
#include "platform/WorkerThread.h"
#include "playback/PlaybackClock.h"
#include "playback/PlaybackMessages.h"
#include "playback/PlaybackStats.h"
#include "settings/Profile.h"

namespace brivane {
class AudioExtractor;
}

namespace brivane::playback {

struct AudioThreadSetup {
  AudioExtractor* extractor = nullptr;  // null: the movie has no sound; commands only reply
  PlaybackClock* clock = nullptr;       // required
  // An opened device of the format below; null for the null device.
  std::unique_ptr<platform::WaveOutDevice> device;
  platform::WaveOutFormat format;          // channels 2, the output rate, 32768 bytes
  AudioOptions options;                    // the profile's, with the stream ids in use
  PlaybackStatsRecorder* stats = nullptr;  // may be null
  PlaybackMessages* messages = nullptr;    // may be null
};

class AudioPlaybackThread : public platform::WorkerThread {
 public:
  static constexpr int32_t kPosition = 2;  // (byte position) prepare the sound there
  static constexpr int32_t kPlay = 3;
  static constexpr int32_t kStop = 4;          // stop and drop what the device holds
  static constexpr int32_t kSelectStream = 6;  // (stream id | sub-stream id << 8)

  static constexpr int kBlockFrames = 8192;

  // Idle; Playing; Draining: all the sound is written, the device plays
  // out what it holds.
  enum class Mode : int { Idle, Playing, Draining };

  explicit AudioPlaybackThread(AudioThreadSetup setup);
  ~AudioPlaybackThread() override;

  Mode mode() const { return m_mode.load(std::memory_order_acquire); }
  bool hasSound() const { return m_setup.extractor != nullptr; }
  // "alsa" or "null": the device in use (it changes when a device is lost).
  const char* backendName() const { return m_backend.load(std::memory_order_relaxed); }

 protected:
  void run() override;

 private:
  bool execute(const platform::WorkerMessage& message);
  bool prepare();
  void stopExtractor();
  void playBlock();
  void switchToNullDevice();
  void publishStats();

  AudioThreadSetup m_setup;
  std::atomic<Mode> m_mode{Mode::Idle};
  std::atomic<const char*> m_backend{"null"};
  bool m_extractorInUse = false;   // prepared by this thread, not by anyone else
  bool m_freshlyPrepared = false;  // prepared at a position, nothing fetched yet
  int64_t m_sampleCount = 0;
  uint64_t m_underrunsBefore = 0;  // of devices lost earlier
};

}  // namespace brivane::playback
