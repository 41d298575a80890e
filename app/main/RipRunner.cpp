// SPDX-License-Identifier: GPL-2.0-or-later
// A rip started from the main window.
#include "app/main/RipRunner.h"

#include "app/main/Session.h"
#include "audio/AudioExtractor.h"
#include "base/StringTable.h"
#include "platform/Shutdown.h"
#include "platform/UserMessages.h"
#include "rip/RipStart.h"

namespace brivane::app {

// Lets the engine ask whether an audio job runs; the shutdown service is the system's own.
RipRunner::RipRunner(Session& session)
    : m_session(session), m_shutdown(&platform::systemShutdown()) {
  m_session.engine().audioJobRunning = [this] { return running(); };
}

// Waits at most 60000 ms for the worker, then unhooks the engine so it never calls a runner that
// is gone.
RipRunner::~RipRunner() {
  cancelAndWait(60000);
  m_session.engine().audioJobRunning = nullptr;
}

// Refuses, in this order: a rip already running (silently), no sound, a From byte position not
// before To, or splitting by size with no size given; each refusal after the first shows a
// warning.
bool RipRunner::start(rip::RipKind kind) {
  Engine& engine = m_session.engine();
  if (running()) return false;
  if (!m_session.player().hasSound()) {
    platform::userMessages().warning(lookupText(textid::kNoMovieOpened));
    return false;
  }
  if (engine.fromBytes >= engine.toBytes) {
    platform::userMessages().warning(kFromNotBeforeToText);
    return false;
  }
  StoredSettings& stored = m_session.settings();
  if (stored.config.splitBySize() && stored.config.splitSizeText().empty()) {
    platform::userMessages().warning(kNoSizeLimitText);
    return false;
  }
  rip::RipSettings s;
  s.basePath = stored.config.audioOutputBase();
  s.splitOn = stored.config.splitBySize();
  s.splitText = stored.config.splitSizeText();
  s.shutdownAfter = stored.config.shutDownAfterJob();
  s.mp3 = stored.config.mp3Settings();
  s.sampleRateIndex = s.mp3.sampleRateIndex;
  s.useSourceRate = stored.currentProfile.useSourceSampleRate;
  s.mp3RateHz = static_cast<uint32_t>(stored.currentProfile.outputSampleRate);
  s.encoderDir = m_session.moduleDir();
  // Whatever checkRipStart leaves in s.shutdownAfter is stored, whether the start is refused or
  // goes on.
  if (!rip::checkRipStart(s, kind)) {
    stored.config.setShutDownAfterJob(s.shutdownAfter);
    return false;
  }
  stored.config.setShutDownAfterJob(s.shutdownAfter);

  m_session.player().stop();
  // The old job is dropped before the source it was made on is replaced.
  m_job.reset();
  AudioOptions audio = stored.currentProfile.audio;
  // The engine's chosen stream overrides the profile's.
  audio.streamId = engine.audioStreamId;
  audio.subStreamId = engine.audioSubStreamId;
  m_source = std::make_unique<rip::ExtractorRipSource>(*engine.audioExtractor, audio,
                                                       m_session.player().lengthBytes());
  m_job = std::make_unique<rip::RipJob>(*m_source, *m_shutdown);
  m_kind = kind;
  m_shutdownAfter = s.shutdownAfter;
  // Mp3 starts an MP3 job; every other kind starts a WAV job with that kind. If the start fails,
  // the job is dropped, so running() is false.
  const bool started = kind == rip::RipKind::Mp3
                           ? m_job->startMp3Job(s, engine.fromBytes, engine.toBytes)
                           : m_job->startWavJob(s, kind, engine.fromBytes, engine.toBytes);
  if (!started) m_job.reset();
  return started;
}

void RipRunner::cancel() {
  if (m_job) m_job->cancel();
}

// True at once when nothing runs. False when the worker outlasts the timeout. Otherwise one tick
// lets the job take in its end, and the result says whether it still runs.
bool RipRunner::cancelAndWait(uint32_t timeoutMs) {
  if (!running()) return true;
  m_job->cancel();
  if (!m_job->waitForWorker(timeoutMs)) return false;
  m_job->tick();
  return !running();
}

// False when the engine has no extractor.
bool RipRunner::soundInfo(AudioStreamInfo* info) const {
  const AudioExtractor* extractor = m_session.engine().audioExtractor.get();
  return extractor && extractor->streamInfo(info);
}

// False without a job or once the job no longer runs; otherwise whatever the job's tick returns.
bool RipRunner::tick() { return m_job && m_job->running() && m_job->tick(); }

}  // namespace brivane::app
