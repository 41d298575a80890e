// SPDX-License-Identifier: GPL-2.0-or-later
// A rip job: the sound of a From/To range to numbered output files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Shutdown.h"
#include "rip/RipClock.h"
#include "rip/RipOutput.h"
#include "rip/RipSettings.h"
#include "rip/RipSource.h"

namespace brivane::rip {

enum class RipOutcome { Idle, Running, Finished, Cancelled, Failed };

// Told what the job does, on the worker's thread (outputChanged) or on the
// thread calling tick() (finished). A GUI posts these on to its own thread.
class RipObserver {
 public:
  virtual ~RipObserver() = default;
  // A new output file was opened ("Outputs audio to %s"); progress restarts.
  virtual void outputChanged(const std::string& path) { (void)path; }
  // The job ended and was cleaned up.
  virtual void finished(RipKind kind, RipOutcome outcome) { (void)kind, (void)outcome; }
};

class RipJob {
 public:
  static constexpr const char* kFinishedText = "Rips movie sound finished!  \n";
  static constexpr const char* kBurnReadyText =
      "Rips sound file finished. \nYou need to remove the movie disk from CD drive \n"
      "and insert blank disk brfore burning CD.\n";

  RipJob(RipSource& source, platform::ShutdownService& shutdown, RipObserver* observer = nullptr);
  // Cancels a running job and waits for its worker.
  ~RipJob();
  RipJob(const RipJob&) = delete;
  RipJob& operator=(const RipJob&) = delete;

  // Readies output for sound at rateHz, opens the first file, prepares the
  // source at From and starts the worker, which writes the range into
  // output's numbered files. False when anything fails; the user has been
  // told, no file stays open and no worker runs.
  bool start(RipKind kind, std::unique_ptr<RipOutput> output, const RipSettings& settings,
             uint32_t rateHz, int64_t fromBytes, int64_t toBytes);
  // start() with WAV files at the rate the settings choose; kind Burn or Wav.
  bool startWavJob(const RipSettings& settings, RipKind kind, int64_t fromBytes, int64_t toBytes);
  // start() with MP3 files at the rate the settings choose.
  bool startMp3Job(const RipSettings& settings, int64_t fromBytes, int64_t toBytes);

  // Asks the worker to stop after its current block. Does not wait.
  void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

  // The 100 ms timer. While the worker runs, moves the clock; once it has
  // ended, cleans up, tells the user how the job ended (only a job that
  // finished shows the finish text, switches pages or shuts down) and
  // returns true.
  bool tick(uint32_t nowMs);
  bool tick();
  // Waits up to timeoutMs for the worker to end, so that a caller without a
  // timer of its own sees the end at once. True when it has ended (or none
  // runs).
  bool waitForWorker(uint32_t timeoutMs);

  bool running() const { return m_outcome == RipOutcome::Running; }
  RipOutcome outcome() const { return m_outcome; }
  double progress() const { return m_progress.load(std::memory_order_relaxed); }
  const RipClock& clock() const { return m_clock; }
  uint32_t outputRateHz() const { return m_rateHz; }
  std::string currentOutput() const;
  // Files the job wrote and left on disk, in order (after the end).
  const std::vector<std::string>& filesWritten() const { return m_files; }
  // The last of filesWritten() when a failure cut it short, else empty.
  const std::string& fileCutShort() const { return m_cutShort; }
  // Files of an earlier rip with higher numbers than this one's last, removed
  // after a replacing job completed so that they are not taken for its own.
  const std::vector<std::string>& staleFilesRemoved() const { return m_staleRemoved; }
  // Why the job failed (after the end), else empty.
  const std::string& failure() const { return m_failure; }

 private:
  void resetFor(const RipSettings& settings, RipKind kind, int64_t fromBytes, int64_t toBytes);
  bool launchWorker();
  void work();
  // Hands the range's blocks to the output until the sound ends, the job
  // is cancelled or a write fails.
  RipOutcome writeRange();
  // Writes one block into the current file, going on in the next numbered
  // file where that one is full. False with m_failure set.
  bool writeBlock(const int16_t* block, uint32_t frames);
  // The current file ends here and the sound goes on in the next numbered
  // file, which is opened only once there is sound for it, so that a rip
  // that ends right here leaves no empty file behind.
  bool splitHere();
  // Writes the block, going on in the next numbered file at each cut point
  // that falls inside it. False with m_failure set.
  bool writeWithCuts(const int16_t* block, uint32_t frames);
  bool openNextFile();
  // How the current file ends: Finished keeps it, Cancelled removes it,
  // Failed keeps what was written unless it would replace an older file.
  bool closeOutput(RipOutcome how);
  void updateProgress();
  void removeStaleFiles();
  void setOutputName(const std::string& path);
  void cleanUp();
  void tellUser();

  RipSource& m_source;
  platform::ShutdownService& m_shutdown;
  RipObserver* m_observer;

  RipSettings m_settings;
  RipKind m_kind = RipKind::Wav;
  int64_t m_fromBytes = 0;
  int64_t m_toBytes = 0;
  uint32_t m_rateHz = 0;

  std::unique_ptr<RipOutput> m_output;
  mutable std::mutex m_nameLock;
  std::string m_outputName;
  int m_fileNumber = 0;
  int64_t m_fileBytes = 0;
  bool m_nextPending = false;
  std::vector<uint64_t> m_cutFrames;  // cutTicks at the output rate
  size_t m_nextCut = 0;
  uint64_t m_framesDone = 0;  // frames written since the start
  std::vector<std::string> m_files;
  std::string m_cutShort;
  std::string m_keptOld;  // an existing file a failed job left as it was
  std::vector<std::string> m_staleRemoved;
  std::string m_failure;

  std::atomic<bool> m_cancelled{false};
  std::atomic<bool> m_finished{false};
  std::mutex m_endLock;
  std::condition_variable m_ended;
  std::atomic<double> m_progress{0.0};
  RipOutcome m_workerOutcome = RipOutcome::Running;
  RipOutcome m_outcome = RipOutcome::Idle;
  std::thread m_worker;
  RipClock m_clock;
};

}  // namespace brivane::rip
