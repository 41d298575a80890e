// SPDX-License-Identifier: GPL-2.0-or-later
// Starting a rip from the main window and following it until it ends: the
// checks before the start, the job on the engine's audio extractor, and the
// engine's "a job uses the sound" flag that makes the player refuse to open,
// play or seek meanwhile. No window: the pages show what it reports.
#pragma once

#include <memory>

#include "app/pages/FollowedRip.h"
#include "demux/AudioHeader.h"
#include "engine/RipRange.h"
#include "platform/Shutdown.h"
#include "rip/ExtractorRipSource.h"
#include "rip/RipJob.h"

namespace brivane::app {

class Session;

class RipRunner : public FollowedRip {
 public:
  static constexpr const char* kNoSizeLimitText =
      "Type the largest file size in megabytes after \"Limit File Size to\", or clear that "
      "check box.";

  // Ties the engine's job flag to this runner for its lifetime.
  explicit RipRunner(Session& session);
  // Cancels a running job and waits for its clean-up.
  ~RipRunner() override;
  RipRunner(const RipRunner&) = delete;
  RipRunner& operator=(const RipRunner&) = delete;

  // The main window's start: string 291 without a movie (or without sound),
  // the shut-down question, the output folder checks; then playback stops
  // and the job starts on the engine's From/To range. False when no job
  // runs; the user has been told why.
  bool start(rip::RipKind kind);

  bool running() const { return m_job && m_job->running(); }
  // Asks the job to stop after its current block; tick() sees it end.
  void cancel() override;
  // Cancels and waits until the job has cleaned up (its files closed and
  // patched), up to timeoutMs. True when no job runs any more.
  bool cancelAndWait(uint32_t timeoutMs);
  // True once the running job's worker has stopped writing, before tick()
  // has cleaned up and told the user.
  bool workerEnded() const override { return running() && m_job->waitForWorker(0); }
  // The 100 ms timer: true once, when the job has ended and was cleaned up.
  bool tick() override;
  const rip::RipJob* job() const override { return m_job.get(); }
  // The kind of the last job started, and whether it shuts the computer down
  // once it has finished (as the user confirmed at its start).
  rip::RipKind kind() const override { return m_kind; }
  bool shutsDownAfter() const { return m_shutdownAfter; }
  // Facts of the sound track being ripped; false while none are known.
  bool soundInfo(AudioStreamInfo* info) const override;

  // Where a finished job that the user asked to shut down goes; the
  // system's by default (tests give a fake).
  void setShutdownService(platform::ShutdownService& shutdown) { m_shutdown = &shutdown; }

 private:
  Session& m_session;
  std::unique_ptr<rip::ExtractorRipSource> m_source;
  std::unique_ptr<rip::RipJob> m_job;
  platform::ShutdownService* m_shutdown;
  rip::RipKind m_kind = rip::RipKind::Wav;
  bool m_shutdownAfter = false;
};

}  // namespace brivane::app
