// SPDX-License-Identifier: GPL-2.0-or-later
// The outlines of the sound tracks opened lately, kept in memory.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "audio/WaveformSummary.h"

namespace brivane {

// Outlines by movie and sound track, so that going back to a movie or track
// shows its outline at once instead of reading the movie again. Keeps the
// kKept used last (about 5 MB each for two hours of sound). Thread-safe.
class WaveformCache {
 public:
  static constexpr size_t kKept = 4;

  // moviePath names what was opened: a DVD title's carries its title
  // ("#title=N"), so that the titles of a disc are kept apart.
  // The outline kept for the track, or null. It may be incomplete (its build
  // was stopped): the caller builds it again then.
  std::shared_ptr<WaveformSummary> find(const std::string& moviePath, int streamId,
                                        int subStreamId);
  // Keeps summary for the track, in place of one kept before.
  void keep(const std::string& moviePath, int streamId, int subStreamId,
            std::shared_ptr<WaveformSummary> summary);

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<WaveformSummary> summary;
  };
  static std::string keyOf(const std::string& moviePath, int streamId, int subStreamId);

  std::mutex m_lock;
  std::list<Entry> m_entries;  // the one used last first
};

}  // namespace brivane
