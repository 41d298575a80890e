// SPDX-License-Identifier: GPL-2.0-or-later
// The rip job: worker loop, numbered files, splits, progress and the finish.
#include "rip/RipJob.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/HighResCounter.h"
#include "platform/UserMessages.h"
#include "rip/Mp3Output.h"
#include "rip/RipStart.h"
#include "rip/WavOutput.h"

namespace brivane::rip {

namespace {
// How an output is named in messages.
std::string shown(const std::string& path) {
  // A path of "-" names the standard output throughout the job.
  return path == "-" ? std::string("the standard output") : path;
}
}  // namespace

RipJob::RipJob(RipSource& source, platform::ShutdownService& shutdown, RipObserver* observer)
    : m_source(source), m_shutdown(shutdown), m_observer(observer) {}

RipJob::~RipJob() {
  // A worker still running is cancelled and joined before the source is stopped, so the source is
  // never stopped during one of the worker's fetches.
  if (m_worker.joinable()) {
    cancel();
    m_worker.join();
    m_source.stop();
  }
}

std::string RipJob::currentOutput() const {
  std::lock_guard<std::mutex> g(m_nameLock);
  return m_outputName;
}

void RipJob::setOutputName(const std::string& path) {
  {
    std::lock_guard<std::mutex> g(m_nameLock);
    m_outputName = path;
  }
  m_progress.store(0.0, std::memory_order_relaxed);
  if (m_observer) m_observer->outputChanged(path);
}

void RipJob::resetFor(const RipSettings& settings, RipKind kind, int64_t fromBytes,
                      int64_t toBytes) {
  m_settings = settings;
  m_kind = kind;
  m_fromBytes = fromBytes;
  m_toBytes = toBytes;
  m_fileNumber = 0;
  m_fileBytes = 0;
  m_nextPending = false;
  m_files.clear();
  m_cutShort.clear();
  m_keptOld.clear();
  m_staleRemoved.clear();
  m_failure.clear();
  m_progress.store(0.0);
  m_output.reset();
}

bool RipJob::startWavJob(const RipSettings& settings, RipKind kind, int64_t fromBytes,
                         int64_t toBytes) {
  if (running()) return false;
  const uint32_t rateHz =
      settings.wavAtSourceRate ? m_source.sourceRateHz() : rateOfIndex(settings.sampleRateIndex);
  // The output is WAV either way, so an MP3 kind is recorded as WAV; other kinds stay as given.
  return start(kind == RipKind::Mp3 ? RipKind::Wav : kind,
               std::make_unique<WavOutput>(settings.wavFileLimitBytes), settings, rateHz, fromBytes,
               toBytes);
}

bool RipJob::startMp3Job(const RipSettings& settings, int64_t fromBytes, int64_t toBytes) {
  if (running()) return false;
  const uint32_t rateHz = settings.useSourceRate ? m_source.sourceRateHz() : settings.mp3RateHz;
  return start(RipKind::Mp3,
               std::make_unique<Mp3Output>(settings.mp3, settings.mp3Rates, settings.encoderDir),
               settings, rateHz, fromBytes, toBytes);
}

bool RipJob::start(RipKind kind, std::unique_ptr<RipOutput> output, const RipSettings& settings,
                   uint32_t rateHz, int64_t fromBytes, int64_t toBytes) {
  if (running()) return false;
  resetFor(settings, kind, fromBytes, toBytes);
  m_rateHz = rateHz;
  m_output = std::move(output);
  // The first file is number 0. Its name goes on m_files before the source is prepared, so a
  // failing prepare() lets closeOutput() abandon it and take it off the list.
  const std::string name = numberedName(settings.basePath, 0, m_output->extension());
  // The output has told the user of any failure here.
  if (!m_output->begin(rateHz) || !m_output->open(name, settings.existing)) {
    m_output.reset();
    return false;
  }
  m_files.push_back(name);
  if (!m_source.prepare(fromBytes, toBytes, m_rateHz)) {
    closeOutput(RipOutcome::Cancelled);
    m_output.reset();
    return false;
  }
  setOutputName(name);
  return launchWorker();
}

bool RipJob::launchWorker() {
  m_cutFrames.clear();
  m_nextCut = 0;
  m_framesDone = 0;
  // Chapter cut times become frame counts at the rip's rate, rounded. For example, 270000000 ticks
  // at 44100 Hz gives (270000000 × 44100 + 13500000) / 27000000 = 441000. A cut at frame 0 or
  // before is dropped, since it would close file 0 before any sound.
  for (int64_t ticks : m_settings.cutTicks) {
    // Nearest sample: 27 MHz ticks × at most 48000 Hz stays far inside 64 bits.
    const int64_t frame = (ticks * int64_t{m_rateHz} + 13500000) / 27000000;
    if (frame > 0) m_cutFrames.push_back(static_cast<uint64_t>(frame));
  }
  m_cancelled.store(false);
  m_finished.store(false);
  m_workerOutcome = RipOutcome::Running;
  try {
    m_worker = std::thread(&RipJob::work, this);
  } catch (const std::system_error& e) {
    platform::userMessages().warning(std::string("The rip could not be started: ") + e.what());
    // Without a worker, the prepared source is stopped and the opened file abandoned, as on a
    // cancel.
    m_source.stop();
    closeOutput(RipOutcome::Cancelled);
    m_output.reset();
    return false;
  }
  m_outcome = RipOutcome::Running;
  m_clock.start(static_cast<uint32_t>(platform::monotonicMs()));
  return true;
}

// A cancel abandons the file and drops it from m_files. A failure on a file that replaces an older
// one does the same and records the old file as kept. Any other failure, or a finish that fails,
// keeps the file marked as cut short.
bool RipJob::closeOutput(RipOutcome how) {
  std::string name = m_files.empty() ? std::string() : m_files.back();
  const bool replacing = m_output->replacing();
  // A file cut short by a failure is kept when it is all there is of it, but
  // never takes the place of an older, complete file.
  bool discard = how == RipOutcome::Cancelled || (how == RipOutcome::Failed && replacing);
  if (how == RipOutcome::Failed && replacing) m_keptOld = name;
  bool ok = true;
  if (discard) {
    m_output->abandon();
  } else {
    ok = m_output->finish();
    if (!ok && m_failure.empty())
      m_failure = std::string(m_output->finishedPart()) + " of " + shown(name) +
                  " could not be written (" + m_output->lastError() + ")";
  }
  if (name.empty()) return ok;
  if (discard)
    m_files.pop_back();  // the output removed it
  else if (how == RipOutcome::Failed || !ok)
    m_cutShort = name;
  return ok;
}

// After a finished rip that replaces files, numbered files above the last one written are deleted.
// For example, an old rip of files 0 to 5 followed by one of 0 to 2 loses 3, 4 and 5. Only paths
// equal to their numbered name are touched.
void RipJob::removeStaleFiles() {
  if (m_settings.existing != ExistingFile::Replace || m_settings.basePath == "-") return;
  const char* extension = m_output->extension();
  for (const auto& [number, path] : existingOutputs(m_settings.basePath, extension)) {
    if (number <= m_fileNumber || path != numberedName(m_settings.basePath, number, extension))
      continue;
    if (::unlink(path.c_str()) == 0) m_staleRemoved.push_back(path);
  }
}

// The next file is opened only when more sound comes, so a rip that ends right at a split leaves
// no empty file, and work() closes nothing more.
bool RipJob::splitHere() {
  if (m_settings.basePath == "-") {
    m_failure = "the standard output takes one file, and this one is full";
    return false;
  }
  if (!closeOutput(RipOutcome::Finished)) return false;
  m_fileBytes = 0;
  m_nextPending = true;
  return true;
}

bool RipJob::writeWithCuts(const int16_t* block, uint32_t frames) {
  // For example, with 1000 frames done, a block of 1152 and a cut at 1500: 500 frames go to the
  // current file, it is closed, and the other 652 open the next. A cut exactly at the block's end
  // is left for the next block, where its head is 0.
  while (m_nextCut < m_cutFrames.size() && m_cutFrames[m_nextCut] < m_framesDone + frames) {
    const uint64_t cut = m_cutFrames[m_nextCut++];
    if (cut < m_framesDone) continue;  // two chapters at one sample: one file
    const uint32_t head = static_cast<uint32_t>(cut - m_framesDone);
    if (head > 0) {
      if (!writeBlock(block, head)) return false;
      m_framesDone += head;
      block += size_t{head} * 2;
      frames -= head;
    }
    // A cut right at the end of a block closes the file now.
    if (!m_nextPending && !splitHere()) return false;
  }
  if (frames == 0) return true;
  if (!writeBlock(block, frames)) return false;
  m_framesDone += frames;
  return true;
}

// readyNextFile() comes before open() so the output starts a fresh stream for the new file; a
// failure in either ends the rip with the output's error.
bool RipJob::openNextFile() {
  m_nextPending = false;
  ++m_fileNumber;
  const std::string name = numberedName(m_settings.basePath, m_fileNumber, m_output->extension());
  if (!m_output->readyNextFile()) {
    m_failure = m_output->lastError();
    return false;
  }
  if (!m_output->open(name, m_settings.existing)) {
    m_failure = "the file " + shown(name) + " could not be created (" + m_output->lastError() + ")";
    return false;
  }
  m_files.push_back(name);
  setOutputName(name);
  return true;
}

bool RipJob::writeBlock(const int16_t* block, uint32_t frames) {
  // A file that cannot take the block (a WAV header counts at most 4 GiB)
  // goes on in the next file first. The standard output is one stream
  // whose header states no length, so it has no such bound.
  if (!m_nextPending && m_settings.basePath != "-" && !m_output->fits(frames) && !splitHere())
    return false;
  if (m_nextPending && !openNextFile()) return false;
  uint64_t bytes = 0;
  if (!m_output->write(block, frames, &bytes)) {
    m_failure = "writing " + shown(m_files.back()) + " failed (" + m_output->lastError() + ")";
    return false;
  }
  // The block that takes the file past the limit stays in it: the check
  // compares the bytes before it, strictly.
  if (m_settings.splitOn && static_cast<double>(splitMegabytes(m_settings.splitText)) * 1048576.0 <
                                static_cast<double>(m_fileBytes))
    return splitHere();
  m_fileBytes += static_cast<int64_t>(bytes);
  return true;
}

void RipJob::updateProgress() {
  // For example, a range of 1000 to 3000 bytes with position 2000 gives 50 %. An empty range
  // leaves progress as it is rather than dividing by zero, and the result is clamped to 0 to 100.
  const int64_t span = m_toBytes - m_fromBytes;
  if (span == 0) return;
  const int64_t position = m_source.positionBytes();
  double p = static_cast<double>(position - m_fromBytes) / static_cast<double>(span) * 100.0;
  m_progress.store(p < 0 ? 0 : (p > 100 ? 100 : p), std::memory_order_relaxed);
}

RipOutcome RipJob::writeRange() {
  while (true) {
    // Each fetch asks for the output's block size, and a larger answer is cut down to it before
    // writing.
    const uint32_t want = m_output->blockFrames();
    const int16_t* block = nullptr;
    uint32_t frames = m_source.fetch(want, &block);
    if (frames == 0 || !block) {
      m_failure = m_source.failure();
      // The end of the sound, unless the reading failed before it.
      return m_failure.empty() ? RipOutcome::Finished : RipOutcome::Failed;
    }
    // The block just fetched is not written.
    if (m_cancelled.load(std::memory_order_relaxed)) return RipOutcome::Cancelled;
    if (!writeWithCuts(block, frames > want ? want : frames)) return RipOutcome::Failed;
    updateProgress();
  }
}

void RipJob::work() {
  RipOutcome result = writeRange();
  if (m_nextPending) {
    // Between two files: every file on disk is complete and closed.
  } else if (result != RipOutcome::Finished) {
    closeOutput(result);  // a cancel removes only the current, partial file
  } else if (!closeOutput(result)) {
    result = RipOutcome::Failed;
  }
  // The outcome is stored before m_finished is set with release order, and tick() reads it only
  // after an acquire load sees the flag. Setting the flag under m_endLock keeps waitForWorker()
  // from missing the notify.
  m_workerOutcome = result;
  {
    std::lock_guard<std::mutex> g(m_endLock);
    m_finished.store(true, std::memory_order_release);
  }
  m_ended.notify_all();
}

bool RipJob::waitForWorker(uint32_t timeoutMs) {
  // Returns true at once when no job is running; otherwise true once the worker has finished, or
  // false when timeoutMs passes first.
  if (m_outcome != RipOutcome::Running) return true;
  std::unique_lock<std::mutex> g(m_endLock);
  return m_ended.wait_for(g, std::chrono::milliseconds(timeoutMs),
                          [this] { return m_finished.load(std::memory_order_acquire); });
}

bool RipJob::tick() { return tick(static_cast<uint32_t>(platform::monotonicMs())); }

bool RipJob::tick(uint32_t nowMs) {
  // While the worker runs, each tick only advances the clock. Once it has finished, cleanUp() sets
  // m_outcome to the worker's outcome, which is never Running, so the user is told and the
  // observer called only once.
  if (m_outcome != RipOutcome::Running) return false;
  if (!m_finished.load(std::memory_order_acquire)) {
    m_clock.tick(nowMs, progress());
    return false;
  }
  cleanUp();
  tellUser();
  if (m_observer) m_observer->finished(m_kind, m_outcome);
  return true;
}

void RipJob::cleanUp() {
  // The worker is joined before the source is stopped and the output released, since the worker
  // uses both.
  if (m_worker.joinable()) m_worker.join();
  m_source.stop();
  m_progress.store(100.0);
  m_outcome = m_workerOutcome;
  // Stale files are removed only after a finished rip, so a cancelled or failed one leaves earlier
  // files in place.
  if (m_outcome == RipOutcome::Finished) removeStaleFiles();
  m_output.reset();
}

namespace {
// Lists every kept file, one path per line, marking the one cut short.
std::string listOf(const std::vector<std::string>& files, const std::string& cutShort) {
  if (files.empty()) return "No file was kept.";
  std::string text = files.size() == 1 ? "File written:" : "Files written:";
  for (const auto& f : files) text += "\n" + shown(f) + (f == cutShort ? " (cut short)" : "");
  return text;
}
}  // namespace

void RipJob::tellUser() {
  auto& messages = platform::userMessages();
  switch (m_outcome) {
    // A burn job only says it is ready. Otherwise the user is told the rip is done, or the
    // computer is powered off when that was asked for, with a warning if it fails.
    case RipOutcome::Finished:
      if (m_kind == RipKind::Burn) {
        messages.information(kBurnReadyText);
      } else if (!m_settings.shutdownAfter) {
        messages.information(kFinishedText);
      } else {
        std::string why;
        if (!m_shutdown.powerOff(&why))
          messages.warning("The rip has finished, but the computer could not be shut down: " + why);
      }
      break;
    case RipOutcome::Cancelled:
      // m_files no longer holds the abandoned file, so the list shows only the files kept.
      messages.information("The rip was cancelled; its last, partial file was not kept.\n" +
                           listOf(m_files, m_cutShort));
      break;
    case RipOutcome::Failed:
      messages.warning("The rip stopped: " + m_failure + ".\n" + listOf(m_files, m_cutShort) +
                       (m_keptOld.empty() ? "" : "\n" + m_keptOld + " was left as it was."));
      break;
    default:
      break;
  }
}

}  // namespace brivane::rip
