// SPDX-License-Identifier: GPL-2.0-or-later
// Builds a sound track's outline in the background from the rip's own source.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/WaveformSummary.h"
#include "rip/RipSource.h"

namespace brivane {

// Reads a byte range of the movie through a rip source, exactly as a rip of
// that range at the source's own rate does, and sums it into a summary on a
// thread of its own. Frame n of the summary is thus sample n of the WAV rip
// of the same range, and a point's time is a time on the rip's time line.
// The summary can be read while the builder fills it.
class WaveformBuilder {
 public:
  // Frames fetched at a time, the WAV rip's block; stop() takes effect
  // within one such block (a millisecond of decoding).
  static constexpr uint32_t kBlockFrames = 6144;

  explicit WaveformBuilder(rip::RipSource& source) : m_source(source) {}
  // Stops a running build.
  ~WaveformBuilder();
  WaveformBuilder(const WaveformBuilder&) = delete;
  WaveformBuilder& operator=(const WaveformBuilder&) = delete;

  // Prepares the source for [fromBytes, toBytes) at its own rate (as the
  // rip does: toBytes at or past the length is the end of the sound) and
  // starts filling summary, whose rate must be the source's. False when
  // the source cannot be prepared (the user has been told why) or a build
  // still runs.
  bool start(std::shared_ptr<WaveformSummary> summary, int64_t fromBytes, int64_t toBytes);
  // Ends the build after the block in hand and stops the source. The summary
  // keeps what was read and stays incomplete. Does nothing when none runs.
  void stop();
  // Waits up to timeoutMs for the build to end. True when it has ended (or
  // none was started).
  bool wait(uint32_t timeoutMs);
  // Share of the range read, 0..1, by the source's byte position.
  double progress() const { return m_progress.load(std::memory_order_relaxed); }

 private:
  void work();
  // Sums a block into the bin being filled; full bins go to m_full.
  void add(const int16_t* block, uint32_t frames);
  void flush(bool withPartBin);
  void endThread();

  rip::RipSource& m_source;
  std::shared_ptr<WaveformSummary> m_summary;
  int64_t m_fromBytes = 0;
  int64_t m_toBytes = 0;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::atomic<double> m_progress{0.0};
  std::mutex m_endLock;
  std::condition_variable m_ended;
  bool m_done = true;

  // The worker's own.
  WavePoint m_bin;
  uint32_t m_binFill = 0;
  uint64_t m_pendingFrames = 0;  // in m_full and m_bin, not yet appended
  std::vector<WavePoint> m_full;
};

}  // namespace brivane
