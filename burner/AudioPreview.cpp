// SPDX-License-Identifier: GPL-2.0-or-later
// Previews of burn-list files.
#include "burner/AudioPreview.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "burner/CdAudio.h"
#include "burner/CdAudioDecoder.h"

namespace brivane::burner {

AudioPreview::AudioPreview(std::function<std::unique_ptr<platform::WaveOutDevice>()> makeDevice)
    : m_makeDevice(std::move(makeDevice)) {
  // An empty factory falls back to the ALSA default device. playOne makes a new device for each
  // file.
  if (!m_makeDevice) m_makeDevice = [] { return platform::makeAlsaWaveOut("default"); };
  m_thread = std::thread([this] { run(); });
}

AudioPreview::~AudioPreview() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    // m_quit is set under the lock so run() sees it when the wait's predicate is checked. m_stop
    // then cuts short a file already playing, and join() waits for the thread to leave.
    m_quit = true;
    m_queue.clear();
  }
  m_stop = true;
  m_wake.notify_all();
  m_thread.join();
}

void AudioPreview::setDone(DoneFn done) {
  std::lock_guard<std::mutex> g(m_lock);
  m_done = std::move(done);
}

void AudioPreview::play(const std::string& path) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.push_back(path);
    // Setting busy here makes playing() true at once, before the thread has taken the file.
    m_busy = true;
  }
  m_wake.notify_all();
}

void AudioPreview::stop() {
  std::lock_guard<std::mutex> g(m_lock);
  m_queue.clear();
  // m_stop stays set until run() takes the next file. The current file ends at its next block or
  // at the drain check.
  m_stop = true;
}

void AudioPreview::run() {
  for (;;) {
    std::string path;
    {
      std::unique_lock<std::mutex> g(m_lock);
      // Busy drops to false only when the queue is empty as the thread goes to wait.
      m_busy = !m_queue.empty();
      m_wake.wait(g, [&] { return m_quit || !m_queue.empty(); });
      if (m_quit) return;
      path = m_queue.front();
      m_queue.pop_front();
      // Cleared for each file, so a stop() aimed at an earlier file does not cut this one.
      m_stop = false;
      m_busy = true;
    }
    playOne(path);
  }
}

void AudioPreview::playOne(const std::string& path) {
  auto tell = [&](const std::string& error) {
    // Copying the callback under the lock and calling it outside lets it call setDone() or play()
    // without deadlocking.
    DoneFn done;
    {
      std::lock_guard<std::mutex> g(m_lock);
      done = m_done;
    }
    if (done) done(path, error);
  };
  CdAudioDecoder decoder;
  if (!decoder.open(path)) return tell(decoder.error());
  auto device = m_makeDevice();
  platform::WaveOutFormat format{2, kCdRate, 32768};
  if (!device || !device->open(format))
    return tell("the sound device cannot be opened" +
                (device ? ": " + device->error() : std::string()));
  const size_t blockFrames = format.bytesPerWrite / kCdFrameBytes;
  // One write's worth of frames, at two int16 samples per stereo frame.
  std::vector<int16_t> block(blockFrames * 2);
  while (!m_stop) {
    size_t filled = 0;
    while (filled < blockFrames) {
      long n = decoder.read(block.data() + 2 * filled, blockFrames - filled);
      if (n < 0) {
        device->close();
        return tell(decoder.error());
      }
      if (n == 0) break;
      filled += static_cast<size_t>(n);
    }
    if (filled == 0) break;
    // Pads a short final block with silence up to the full write size, which device->write()
    // takes.
    std::memset(block.data() + 2 * filled, 0, (blockFrames - filled) * kCdFrameBytes);
    if (!device->write(reinterpret_cast<const uint8_t*>(block.data()))) {
      device->close();
      return tell("the sound device stopped working: " + device->error());
    }
    if (filled < blockFrames) break;
  }
  // Let the last buffers play out before the device goes.
  while (!m_stop && device->queuedMilliseconds() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // On stop, queued audio is dropped so sound ends at once, and no done call is made for that
  // file.
  if (m_stop) device->reset();
  device->close();
  if (!m_stop) tell({});
}

}  // namespace brivane::burner
