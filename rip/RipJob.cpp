// SPDX-License-Identifier: GPL-2.0-or-later
// The rip job: worker loop, numbered files, splits, progress and the finish.
#include "rip/RipJob.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/HighResCounter.h"
#include "platform/UserMessages.h"
#include "rip/RipStart.h"

namespace brivane::rip {

uint32_t rateOfIndex(int sampleRateIndex) {
  switch (sampleRateIndex) {
    case 1:
      return 44100;
    case 2:
      return 22050;
    default:
      return sampleRateIndex >= 3 ? 11025 : 48000;
  }
}

int64_t splitMegabytes(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (INT64_MAX - 9) / 10) break;  // absurdly long: keep what fits
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::string numberedName(const std::string& basePath, int number, const char* extension) {
  if (basePath == "-") return basePath;
  return basePath + std::to_string(number) + extension;
}

namespace {
// How an output is named in messages.
std::string shown(const std::string& path) {
  return path == "-" ? std::string("the standard output") : path;
}
}  // namespace

RipJob::RipJob(RipSource& source, platform::ShutdownService& shutdown, RipObserver* observer)
    : m_source(source), m_shutdown(shutdown), m_observer(observer) {}

RipJob::~RipJob() {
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

bool RipJob::startCommon(const RipSettings& settings, RipKind kind, int64_t fromBytes,
                         int64_t toBytes) {
  if (running()) return false;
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
  m_wav.reset();
  m_mp3.reset();
  return true;
}

bool RipJob::startWavJob(const RipSettings& settings, RipKind kind, int64_t fromBytes,
                         int64_t toBytes) {
  if (!startCommon(settings, kind == RipKind::Mp3 ? RipKind::Wav : kind, fromBytes, toBytes))
    return false;
  m_rateHz =
      settings.wavAtSourceRate ? m_source.sourceRateHz() : rateOfIndex(settings.sampleRateIndex);
  m_wav = std::make_unique<WavWriter>(settings.wavFileLimitBytes);
  // The format goes in before the file is opened, so that even the first
  // header on disk describes the sound: a job killed outright leaves a file
  // that plays.
  m_wav->setStereo16(m_rateHz);
  std::string name = numberedName(settings.basePath, 0, ".wav");
  if (!m_wav->open(name, settings.existing)) {  // the writer has told the user
    m_wav.reset();
    return false;
  }
  m_files.push_back(name);
  if (!m_source.prepare(fromBytes, toBytes, m_rateHz)) {
    closeOutput(RipOutcome::Cancelled);
    m_wav.reset();
    return false;
  }
  setOutputName(name);
  return launchWorker();
}

bool RipJob::startMp3Job(const RipSettings& settings, int64_t fromBytes, int64_t toBytes) {
  if (!startCommon(settings, RipKind::Mp3, fromBytes, toBytes)) return false;
  m_rateHz = settings.useSourceRate ? m_source.sourceRateHz() : settings.mp3RateHz;
  m_mp3 = std::make_unique<Mp3Encoder>();
  if (!m_mp3->load(settings.mp3, m_rateHz, settings.encoderDir, settings.mp3Rates)) {
    // the encoder has told the user
    m_mp3.reset();
    return false;
  }
  std::string name = numberedName(settings.basePath, 0, ".mp3");
  if (!m_mp3->openFile(name, settings.existing)) {
    m_mp3.reset();
    return false;
  }
  m_files.push_back(name);
  if (!m_source.prepare(fromBytes, toBytes, m_rateHz)) {
    closeOutput(RipOutcome::Cancelled);
    m_mp3.reset();
    return false;
  }
  setOutputName(name);
  return launchWorker();
}

bool RipJob::launchWorker() {
  m_cancelled.store(false);
  m_finished.store(false);
  m_workerOutcome = RipOutcome::Running;
  try {
    m_worker = std::thread(&RipJob::work, this);
  } catch (const std::system_error& e) {
    platform::userMessages().warning(std::string("The rip could not be started: ") + e.what());
    m_source.stop();
    closeOutput(RipOutcome::Cancelled);
    m_wav.reset();
    m_mp3.reset();
    return false;
  }
  m_outcome = RipOutcome::Running;
  m_clock.start(static_cast<uint32_t>(platform::monotonicMs()));
  return true;
}

bool RipJob::openOutput(const std::string& path) {
  bool ok =
      m_wav ? m_wav->open(path, m_settings.existing) : m_mp3->openFile(path, m_settings.existing);
  if (!ok) {
    m_failure = "the file " + shown(path) + " could not be created (" +
                (m_wav ? m_wav->lastError() : m_mp3->lastError()) + ")";
    return false;
  }
  m_files.push_back(path);
  return true;
}

bool RipJob::closeOutput(RipOutcome how) {
  std::string name = m_files.empty() ? std::string() : m_files.back();
  const bool replacing = m_wav ? m_wav->replacing() : (m_mp3 && m_mp3->replacing());
  // A file cut short by a failure is kept when it is all there is of it, but
  // never takes the place of an older, complete file.
  bool discard = how == RipOutcome::Cancelled || (how == RipOutcome::Failed && replacing);
  if (how == RipOutcome::Failed && replacing) m_keptOld = name;
  bool ok = true;
  if (m_wav) {
    if (discard) {
      m_wav->abandon();
    } else {
      ok = m_wav->close();
      if (!ok && m_failure.empty())
        m_failure =
            "the header of " + shown(name) + " could not be written (" + m_wav->lastError() + ")";
    }
  } else if (m_mp3) {
    if (discard) {
      m_mp3->abandon();
    } else {
      ok = m_mp3->finish();
      if (!ok && m_failure.empty())
        m_failure =
            "the end of " + shown(name) + " could not be written (" + m_mp3->lastError() + ")";
    }
  }
  if (name.empty()) return ok;
  if (discard)
    m_files.pop_back();  // the writer removed it
  else if (how == RipOutcome::Failed || !ok)
    m_cutShort = name;
  return ok;
}

void RipJob::removeStaleFiles() {
  if (m_settings.existing != ExistingFile::Replace || m_settings.basePath == "-") return;
  const char* extension = m_kind == RipKind::Mp3 ? ".mp3" : ".wav";
  for (const auto& [number, path] : existingOutputs(m_settings.basePath, extension)) {
    if (number <= m_fileNumber || path != numberedName(m_settings.basePath, number, extension))
      continue;
    if (::unlink(path.c_str()) == 0) m_staleRemoved.push_back(path);
  }
}

bool RipJob::closeForSplit() {
  if (m_settings.basePath == "-") {
    m_failure = "the standard output takes one file, and this one is full";
    return false;
  }
  if (!closeOutput(RipOutcome::Finished)) return false;
  m_fileBytes = 0;
  m_nextPending = true;
  return true;
}

bool RipJob::openNextFile() {
  m_nextPending = false;
  ++m_fileNumber;
  std::string name = numberedName(m_settings.basePath, m_fileNumber, m_mp3 ? ".mp3" : ".wav");
  if (m_mp3 && !m_mp3->startStream()) {
    m_failure = m_mp3->lastError();
    return false;
  }
  if (!openOutput(name)) return false;
  setOutputName(name);
  return true;
}

bool RipJob::writeBlock(const int16_t* block, uint32_t frames, uint64_t* bytesOut) {
  if (m_wav) {
    size_t bytes = static_cast<size_t>(frames) * 4;
    if (!m_wav->write(block, bytes)) {
      m_failure = "writing " + shown(m_files.back()) + " failed (" + m_wav->lastError() + ")";
      return false;
    }
    *bytesOut = bytes;
    return true;
  }
  int64_t written = m_mp3->encode(block, frames);
  if (written < 0) {
    m_failure = "writing " + shown(m_files.back()) + " failed (" + m_mp3->lastError() + ")";
    return false;
  }
  *bytesOut = static_cast<uint64_t>(written);
  return true;
}

void RipJob::work() {
  RipOutcome result = RipOutcome::Finished;
  const int64_t span = m_toBytes - m_fromBytes;
  while (true) {
    uint32_t want = m_wav ? kWavBlockFrames : m_mp3->chunkFrames();
    const int16_t* block = nullptr;
    uint32_t frames = m_source.fetch(want, &block);
    if (frames == 0 || !block) break;  // the end of the sound
    if (m_cancelled.load(std::memory_order_relaxed)) {
      result = RipOutcome::Cancelled;  // the block just fetched is not written
      break;
    }
    if (frames > want) frames = want;
    // A WAV header counts at most 4 GiB: go on in the next file first. A
    // stream's header states no length, so it has no such bound.
    if (!m_nextPending && m_wav && m_settings.basePath != "-" &&
        m_wav->dataBytes() + uint64_t{frames} * 4 > m_wav->maxDataBytes() && !closeForSplit()) {
      result = RipOutcome::Failed;
      break;
    }
    // The next numbered file is opened only once there is sound for it, so
    // a rip that ends right at a split leaves no empty file behind.
    if (m_nextPending && !openNextFile()) {
      result = RipOutcome::Failed;
      break;
    }
    uint64_t bytes = 0;
    if (!writeBlock(block, frames, &bytes)) {
      result = RipOutcome::Failed;
      break;
    }
    // The block that takes the file past the limit stays in it: the check
    // compares the bytes before it, strictly.
    if (m_settings.splitOn &&
        static_cast<double>(splitMegabytes(m_settings.splitText)) * 1048576.0 <
            static_cast<double>(m_fileBytes)) {
      if (!closeForSplit()) {
        result = RipOutcome::Failed;
        break;
      }
    } else {
      m_fileBytes += static_cast<int64_t>(bytes);
    }
    int64_t position = m_source.positionBytes();
    if (span != 0) {
      double p = static_cast<double>(position - m_fromBytes) / static_cast<double>(span) * 100.0;
      m_progress.store(p < 0 ? 0 : (p > 100 ? 100 : p), std::memory_order_relaxed);
    }
  }
  if (m_nextPending) {
    // Between two files: every file on disk is complete and closed.
  } else if (result != RipOutcome::Finished) {
    closeOutput(result);  // a cancel removes only the current, partial file
  } else if (!closeOutput(result)) {
    result = RipOutcome::Failed;
  }
  m_workerOutcome = result;
  {
    std::lock_guard<std::mutex> g(m_endLock);
    m_finished.store(true, std::memory_order_release);
  }
  m_ended.notify_all();
}

bool RipJob::waitForWorker(uint32_t timeoutMs) {
  if (m_outcome != RipOutcome::Running) return true;
  std::unique_lock<std::mutex> g(m_endLock);
  return m_ended.wait_for(g, std::chrono::milliseconds(timeoutMs),
                          [this] { return m_finished.load(std::memory_order_acquire); });
}

bool RipJob::tick() { return tick(static_cast<uint32_t>(platform::monotonicMs())); }

bool RipJob::tick(uint32_t nowMs) {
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
  if (m_worker.joinable()) m_worker.join();
  m_source.stop();
  m_wav.reset();
  if (m_mp3) m_mp3->unload();
  m_mp3.reset();
  m_progress.store(100.0);
  m_outcome = m_workerOutcome;
  if (m_outcome == RipOutcome::Finished) removeStaleFiles();
}

namespace {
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
