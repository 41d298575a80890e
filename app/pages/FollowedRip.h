// SPDX-License-Identifier: GPL-2.0-or-later
// The rip the output status page follows, as the page sees it: the job to
// show, the facts of its sound, and the page's two actions on it (its 100 ms
// tick and Cancel). Whoever starts rips implements it; the page knows no more
// of them.
#pragma once

#include "demux/AudioHeader.h"
#include "rip/RipJob.h"

namespace brivane::app {

class FollowedRip {
 public:
  virtual ~FollowedRip() = default;

  // The job started last, running or ended; null before the first.
  virtual const rip::RipJob* job() const = 0;
  virtual rip::RipKind kind() const = 0;
  // Facts of the sound track being ripped; false while none are known.
  virtual bool soundInfo(AudioStreamInfo* info) const = 0;
  // True once the running job has stopped writing, before tick() has
  // cleaned up and told the user.
  virtual bool workerEnded() const = 0;
  // True once, when the job has ended and was cleaned up.
  virtual bool tick() = 0;
  // Asks the job to stop after its current block.
  virtual void cancel() = 0;
};

}  // namespace brivane::app
