// SPDX-License-Identifier: GPL-2.0-or-later
// The playback statistics and their JSON form.
#include "playback/PlaybackStats.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "playback/PlaybackClock.h"

namespace brivane::playback {

std::string PlaybackStats::toJson() const {
  char text[512];
  // The casts are needed because %llu needs unsigned long long, which uint64_t need not be.
  std::snprintf(text, sizeof text,
                "{\"pictures\": %llu, \"shown\": %llu, \"dropped\": %llu, \"late\": %llu, "
                "\"maxOffsetMs\": %.3f, \"meanOffsetMs\": %.3f, \"movieSeconds\": %.3f, "
                "\"wallSeconds\": %.3f, \"cpuSeconds\": %.3f, \"audioUnderruns\": %llu, "
                "\"audioBackend\": \"%s\"}",
                static_cast<unsigned long long>(pictures), static_cast<unsigned long long>(shown),
                static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(late),
                maxOffsetMs, meanOffsetMs, movieSeconds, wallSeconds, cpuSeconds,
                static_cast<unsigned long long>(audioUnderruns), audioBackend.c_str());
  return text;
}

double PlaybackStatsRecorder::processCpuSeconds() {
  timespec t{};
  // On failure this reports 0, and cpuSeconds is then taken against 0.
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void PlaybackStatsRecorder::begin() {
  std::lock_guard<std::mutex> lock(m_lock);
  // The audio backend survives begin(), so a name that setAudio gave earlier is still reported;
  // every other field starts again.
  std::string backend = m_stats.audioBackend;
  m_stats = PlaybackStats{};
  m_stats.audioBackend = backend;
  m_offsetSumMs = 0;
  m_offsetCount = 0;
  m_movieEndTenthMs = 0;
  m_wallStartTenthMs = PlaybackClock::counterTenthMs();
  // -1 marks a running playback; end() and snapshot() test for >= 0.
  m_wallEndTenthMs = -1;
  m_cpuStart = processCpuSeconds();
  m_cpuEnd = -1;
  m_begun = true;
}

void PlaybackStatsRecorder::end() {
  std::lock_guard<std::mutex> lock(m_lock);
  // end() is ignored before any begin() and after the first end(), so the first end fixes the
  // times until the next begin().
  if (!m_begun || m_wallEndTenthMs >= 0) return;
  m_wallEndTenthMs = PlaybackClock::counterTenthMs();
  m_cpuEnd = processCpuSeconds();
}

void PlaybackStatsRecorder::pictureShown(bool late, int64_t offsetTenthMs, int64_t endTenthMs) {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_stats.pictures;
  ++m_stats.shown;
  if (late) ++m_stats.late;
  // A negative offset means the picture had no time stamp. It counts in pictures and shown but not
  // in the maximum or mean.
  if (offsetTenthMs >= 0) {
    // Converts 0.1 ms units to milliseconds; for example, 25 becomes 2.5 ms.
    double ms = static_cast<double>(offsetTenthMs) / 10.0;
    m_stats.maxOffsetMs = std::max(m_stats.maxOffsetMs, ms);
    m_offsetSumMs += ms;
    ++m_offsetCount;
  }
  // Taking the maximum means an earlier end time that arrives later never shortens movieSeconds.
  m_movieEndTenthMs = std::max(m_movieEndTenthMs, endTenthMs);
}

void PlaybackStatsRecorder::pictureDropped(int64_t endTenthMs) {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_stats.pictures;
  ++m_stats.dropped;
  m_movieEndTenthMs = std::max(m_movieEndTenthMs, endTenthMs);
}

void PlaybackStatsRecorder::soundPlayed(int64_t endTenthMs) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_movieEndTenthMs = std::max(m_movieEndTenthMs, endTenthMs);
}

void PlaybackStatsRecorder::setAudio(const std::string& backend, uint64_t underruns) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_stats.audioBackend = backend;
  m_stats.audioUnderruns = underruns;
}

PlaybackStats PlaybackStatsRecorder::snapshot() const {
  std::lock_guard<std::mutex> lock(m_lock);
  PlaybackStats s = m_stats;
  // The mean is built only here, from the running sum and count, and is 0 when no picture had a
  // time stamp.
  s.meanOffsetMs = m_offsetCount ? m_offsetSumMs / static_cast<double>(m_offsetCount) : 0;
  s.movieSeconds = static_cast<double>(m_movieEndTenthMs) / kClockTicksPerSecond;
  if (m_begun) {
    // While the playback still runs, wall and CPU time are measured up to this moment.
    int64_t wallEnd = m_wallEndTenthMs >= 0 ? m_wallEndTenthMs : PlaybackClock::counterTenthMs();
    double cpuEnd = m_cpuEnd >= 0 ? m_cpuEnd : processCpuSeconds();
    // Counter values in 0.1 ms units; for example, a start of 100000 and an end of 350000 give 25
    // seconds.
    s.wallSeconds = static_cast<double>(wallEnd - m_wallStartTenthMs) / kClockTicksPerSecond;
    s.cpuSeconds = cpuEnd - m_cpuStart;
  }
  return s;
}

}  // namespace brivane::playback
