// SPDX-License-Identifier: GPL-2.0-or-later
// The outlines of the sound tracks opened lately, kept in memory.
#include "audio/WaveformCache.h"

namespace brivane {

// The path goes last, after both ids, so slashes inside it cannot blur the key: stream 1,
// sub-stream 2 and "a.vob" give "1/2/a.vob".
std::string WaveformCache::keyOf(const std::string& moviePath, int streamId, int subStreamId) {
  return std::to_string(streamId) + "/" + std::to_string(subStreamId) + "/" + moviePath;
}

std::shared_ptr<WaveformSummary> WaveformCache::find(const std::string& moviePath, int streamId,
                                                     int subStreamId) {
  // The key is built before the lock is taken, so string work stays outside the critical section.
  const std::string key = keyOf(moviePath, streamId, subStreamId);
  std::lock_guard<std::mutex> g(m_lock);
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->key != key) continue;
    // Moving the hit to the front without copying marks it used last, so that pop_back in keep
    // drops the entry left alone longest.
    m_entries.splice(m_entries.begin(), m_entries, it);
    return m_entries.front().summary;
  }
  return nullptr;
}

void WaveformCache::keep(const std::string& moviePath, int streamId, int subStreamId,
                         std::shared_ptr<WaveformSummary> summary) {
  const std::string key = keyOf(moviePath, streamId, subStreamId);
  std::lock_guard<std::mutex> g(m_lock);
  // Dropping any earlier entry for the key first keeps each key in the list at most once.
  m_entries.remove_if([&](const Entry& e) { return e.key == key; });
  m_entries.push_front(Entry{key, std::move(summary)});
  // Each call adds exactly one entry, so one pop holds the list at kKept; a fifth distinct track
  // drops the least recently found or kept one.
  if (m_entries.size() > kKept) m_entries.pop_back();
}

}  // namespace brivane
