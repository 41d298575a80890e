// SPDX-License-Identifier: GPL-2.0-or-later
// A rip source of synthetic sound and fakes for the rip job tests.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>

#include "platform/Shutdown.h"
#include "rip/RipJob.h"
#include "tests/rip/RipTestTools.h"
#include "tests/support/WaitFor.h"

namespace brivane::test {

// totalFrames of a tone at the asked rate over a "movie" of bytesPerFrame
// bytes per sample frame; a range ends at the frame of its To. Like the real
// source it reads ahead: its position runs readAheadFrames ahead of the sound
// handed out.
class SyntheticSource : public rip::RipSource {
 public:
  SyntheticSource(uint64_t totalFrames, uint32_t sourceRateHz = 48000,
                  uint64_t readAheadFrames = 48000, int64_t bytesPerFrame = 10)
      : m_total(totalFrames),
        m_rate(sourceRateHz),
        m_ahead(readAheadFrames),
        m_bytesPerFrame(bytesPerFrame) {}

  uint32_t sourceRateHz() const override { return m_rate; }
  int64_t lengthBytes() const override { return static_cast<int64_t>(m_total) * m_bytesPerFrame; }
  bool prepare(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) override {
    preparedRateHz = rateHz;
    if (failPrepare) return false;
    m_done = static_cast<uint64_t>(fromBytes / m_bytesPerFrame);
    m_start = m_done;
    m_end = toBytes < lengthBytes()
                ? std::max(m_start, static_cast<uint64_t>(toBytes / m_bytesPerFrame))
                : m_total;
    return true;
  }
  uint32_t fetch(uint32_t frames, const int16_t** block) override {
    if (onFetch) onFetch(fetches);
    ++fetches;
    uint64_t left = m_end - m_done;
    uint32_t n = left < frames ? static_cast<uint32_t>(left) : frames;
    m_block = tone(frames, m_rate, m_done);
    *block = m_block.data();
    m_done += n;
    return n;
  }
  int64_t positionBytes() const override {
    uint64_t at = std::min(m_total, m_done + m_ahead);
    return static_cast<int64_t>(at) * m_bytesPerFrame;
  }
  void stop() override { ++stops; }

  // The PCM a job must have written, from its start to the frame reached.
  std::vector<int16_t> expected(uint64_t frames) const {
    return tone(static_cast<uint32_t>(frames), m_rate, m_start);
  }
  uint64_t framesHandedOut() const { return m_done - m_start; }

  bool failPrepare = false;
  uint32_t preparedRateHz = 0;
  int fetches = 0;
  int stops = 0;
  std::function<void(int)> onFetch;

 private:
  uint64_t m_total, m_rate, m_ahead;
  int64_t m_bytesPerFrame;
  uint64_t m_done = 0, m_start = 0, m_end = 0;
  std::vector<int16_t> m_block;
};

class RecordingShutdown : public platform::ShutdownService {
 public:
  bool powerOff(std::string*) override {
    ++calls;
    return true;
  }
  int calls = 0;
};

class RecordingObserver : public rip::RipObserver {
 public:
  void outputChanged(const std::string& path) override {
    std::lock_guard<std::mutex> g(lock);
    outputs.push_back(path);
  }
  void finished(rip::RipKind k, rip::RipOutcome o) override {
    kind = k;
    outcome = o;
    ++finishes;
  }
  std::mutex lock;
  std::vector<std::string> outputs;
  rip::RipKind kind = rip::RipKind::Wav;
  rip::RipOutcome outcome = rip::RipOutcome::Idle;
  int finishes = 0;
};

// Ticks the job like the 100 ms timer (faster) until it has ended.
inline bool tickToEnd(rip::RipJob& job) {
  return waitUntil([&] { return job.tick(); }, std::chrono::minutes(2));
}

}  // namespace brivane::test
