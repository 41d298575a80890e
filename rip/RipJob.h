// SPDX-License-Identifier: GPL-2.0-or-later
// A rip job: the sound of a From/To range to numbered WAV or MP3 files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/Mp3Encoder.h"
#include "audio/WavWriter.h"
#include "platform/Shutdown.h"
#include "rip/RipClock.h"
#include "rip/RipSource.h"

namespace brivane::rip {

// The main window's choice; the numbers are stored and compared as such.
enum class RipKind : int { Burn = 0, Mp3 = 1, Wav = 2 };

enum class RipOutcome { Idle, Running, Finished, Cancelled, Failed };

struct RipSettings {
  std::string basePath;          // files are basePath + number + extension
  bool splitOn = false;          // "Limit File Size to"
  std::string splitText = "5";   // megabytes, read as a plain decimal number at every check
  int sampleRateIndex = 0;       // WAV rate: 0 48000, 1 44100, 2 22050, 3 and above 11025
  bool wavAtSourceRate = false;  // WAV at the movie's own rate instead
  bool useSourceRate = true;     // MP3 PCM at the movie's rate ...
  uint32_t mp3RateHz = 44100;    // ... or at this one
  bool shutdownAfter = false;
  Mp3Settings mp3;
  Mp3Rates mp3Rates;  // the encoder's rates: the pages keep the defaults
  // Existing output names: refused (checkRipStart asks first where it can),
  // or replaced once each new file is complete. "-" as basePath writes one
  // unnumbered stream to the standard output.
  ExistingFile existing = ExistingFile::Refuse;
  std::string encoderDir;  // where libmp3enlib.so is; empty: beside the program
  // Largest WAV file in sample bytes; a file that would pass it is split.
  uint64_t wavFileLimitBytes = WavWriter::kMaxDataBytes;
};

// The sample-rate index of the rip pages in Hz.
uint32_t rateOfIndex(int sampleRateIndex);
// The split size text as the size check reads it: leading decimal digits
// (with an optional sign) and nothing else; a text that is not a number is 0.
int64_t splitMegabytes(const std::string& text);
// basePath + number + extension ("%s%d%s"); "-" (the standard output) stays "-".
std::string numberedName(const std::string& basePath, int number, const char* extension);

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
  static constexpr uint32_t kWavBlockFrames = 6144;
  static constexpr const char* kFinishedText = "Rips movie sound finished!  \n";
  static constexpr const char* kBurnReadyText =
      "Rips sound file finished. \nYou need to remove the movie disk from CD drive \n"
      "and insert blank disk brfore burning CD.\n";

  RipJob(RipSource& source, platform::ShutdownService& shutdown, RipObserver* observer = nullptr);
  // Cancels a running job and waits for its worker.
  ~RipJob();
  RipJob(const RipJob&) = delete;
  RipJob& operator=(const RipJob&) = delete;

  // Opens the first file, prepares the source at From and starts the worker.
  // False when anything fails; the user has been told, no file stays open
  // and no worker runs. kind Burn or Wav for startWavJob.
  bool startWavJob(const RipSettings& settings, RipKind kind, int64_t fromBytes, int64_t toBytes);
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
  bool startCommon(const RipSettings& settings, RipKind kind, int64_t fromBytes, int64_t toBytes);
  bool launchWorker();
  void work();
  // Writes one block; false with m_failure set when it could not be written.
  bool writeBlock(const int16_t* block, uint32_t frames, uint64_t* bytesOut);
  // A split: closes the current file; the next one is opened by
  // openNextFile() when its first block arrives.
  bool closeForSplit();
  bool openNextFile();
  bool openOutput(const std::string& path);
  // How the current file ends: Finished keeps it, Cancelled removes it,
  // Failed keeps what was written unless it would replace an older file.
  bool closeOutput(RipOutcome how);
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

  std::unique_ptr<WavWriter> m_wav;
  std::unique_ptr<Mp3Encoder> m_mp3;
  mutable std::mutex m_nameLock;
  std::string m_outputName;
  int m_fileNumber = 0;
  int64_t m_fileBytes = 0;
  bool m_nextPending = false;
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
