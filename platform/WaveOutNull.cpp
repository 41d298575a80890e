// SPDX-License-Identifier: GPL-2.0-or-later
// The sound device without sound: a ring that empties in real time.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/WaveOut.h"

namespace brivane::platform {

namespace {

using Clock = std::chrono::steady_clock;

class NullWaveOut final : public WaveOutDevice {
 public:
  bool open(const WaveOutFormat& format) override {
    if (!validFormat(format)) {
      m_error = "the sound format is not one the player writes";
      return false;
    }
    m_format = format;
    m_bytesPerSecond = 2.0 * format.channels * format.sampleRate;
    m_open = true;
    reset();
    m_underruns = 0;
    return true;
  }

  bool write(const uint8_t*) override {
    if (!m_open) return false;
    const Clock::time_point now = Clock::now();
    if (m_playing && m_drainedAt < now) ++m_underruns;
    if (!m_playing || m_drainedAt < now) m_drainedAt = now;
    m_playing = true;
    const auto blockTime = duration(m_format.bytesPerWrite);
    // Wait until the ring has room for the block, as a card's buffers would
    // come back one by one.
    const Clock::time_point roomAt = m_drainedAt + blockTime - duration(kRingBytes);
    if (roomAt > now) std::this_thread::sleep_until(roomAt);
    m_drainedAt += blockTime;
    return true;
  }

  int32_t queuedMilliseconds() override {
    if (!m_playing) return 0;
    const auto left = m_drainedAt - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
  }

  void reset() override {
    m_playing = false;
    m_drainedAt = Clock::time_point{};
  }

  void close() override {
    reset();
    m_open = false;
  }

  const char* backendName() const override { return "null"; }
  uint64_t underruns() const override { return m_underruns; }
  std::string error() const override { return m_error; }

 private:
  Clock::duration duration(uint64_t bytes) const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / m_bytesPerSecond));
  }

  WaveOutFormat m_format;
  double m_bytesPerSecond = 1;
  bool m_open = false;
  bool m_playing = false;           // written to since the last reset
  Clock::time_point m_drainedAt{};  // when everything queued has been heard
  uint64_t m_underruns = 0;
  std::string m_error;
};

}  // namespace

std::unique_ptr<WaveOutDevice> makeNullWaveOut() { return std::make_unique<NullWaveOut>(); }

}  // namespace brivane::platform
