// SPDX-License-Identifier: GPL-2.0-or-later
// Plays burn-list files through the sound device, one after the other, on a
// thread of its own, so the user can listen before burning.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WaveOut.h"

namespace brivane::burner {

class AudioPreview {
 public:
  // Told on the preview's thread when a file cannot be played (error set) or
  // has played to its end (error empty).
  using DoneFn = std::function<void(const std::string& path, const std::string& error)>;
  // makeDevice gives the device to play on; the ALSA default when empty.
  explicit AudioPreview(std::function<std::unique_ptr<platform::WaveOutDevice>()> makeDevice = {});
  ~AudioPreview();  // stops
  AudioPreview(const AudioPreview&) = delete;
  AudioPreview& operator=(const AudioPreview&) = delete;

  void setDone(DoneFn done);
  // Queues path after whatever plays or waits.
  void play(const std::string& path);
  // Stops at once and forgets the queue.
  void stop();
  bool playing() const { return m_busy.load(); }

 private:
  void run();
  void playOne(const std::string& path);

  std::function<std::unique_ptr<platform::WaveOutDevice>()> m_makeDevice;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::string> m_queue;
  DoneFn m_done;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_busy{false};
  bool m_quit = false;
  std::thread m_thread;
};

}  // namespace brivane::burner
