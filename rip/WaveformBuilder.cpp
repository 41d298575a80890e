// SPDX-License-Identifier: GPL-2.0-or-later
// Builds a sound track's outline in the background from the rip's own source.
#include "rip/WaveformBuilder.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

#include "platform/UserMessages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brivane {

namespace {

// Widens *lo and *hi by count samples. Two hours of sound are 700 million
// samples: eight at a time keep the outline within the rip's own time.
void widenBy(const int16_t* samples, size_t count, int16_t* lo, int16_t* hi) {
  size_t k = 0;
#if defined(__SSE2__)
  if (count >= 8) {
    __m128i vlo = _mm_set1_epi16(*lo), vhi = _mm_set1_epi16(*hi);
    for (; k + 8 <= count; k += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k));
      vlo = _mm_min_epi16(vlo, v);
      vhi = _mm_max_epi16(vhi, v);
    }
    alignas(16) int16_t l[8], h[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
    *lo = *std::min_element(l, l + 8);
    *hi = *std::max_element(h, h + 8);
  }
#endif
  for (; k < count; ++k) {
    *lo = std::min(*lo, samples[k]);
    *hi = std::max(*hi, samples[k]);
  }
}

}  // namespace

WaveformBuilder::~WaveformBuilder() { stop(); }

bool WaveformBuilder::start(std::shared_ptr<WaveformSummary> summary, int64_t fromBytes,
                            int64_t toBytes) {
  if (!summary) return false;
  if (m_thread.joinable()) {
    // A build that has ended is cleaned up here, also one whose summary is
    // complete but whose thread has a step or two left; one that runs is
    // not replaced.
    if (!m_summary->complete() && !wait(0)) return false;
    if (m_thread.joinable()) endThread();
  }
  if (!m_source.prepare(fromBytes, toBytes, summary->rateHz())) return false;
  m_summary = std::move(summary);
  m_fromBytes = fromBytes;
  m_toBytes = std::min(toBytes, m_source.lengthBytes());
  m_bin = WavePoint{};
  m_binFill = 0;
  m_pendingFrames = 0;
  m_full.clear();
  m_stopping.store(false);
  m_progress.store(0.0);
  m_done = false;
  try {
    m_thread = std::thread(&WaveformBuilder::work, this);
  } catch (const std::system_error& e) {
    platform::userMessages().warning(std::string("The sound's outline could not be made: ") +
                                     e.what());
    m_source.stop();
    m_done = true;
    return false;
  }
  return true;
}

void WaveformBuilder::stop() {
  if (!m_thread.joinable()) return;
  m_stopping.store(true, std::memory_order_relaxed);
  endThread();
}

bool WaveformBuilder::wait(uint32_t timeoutMs) {
  {
    std::unique_lock<std::mutex> g(m_endLock);
    if (!m_ended.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_done; }))
      return false;
  }
  if (m_thread.joinable()) endThread();
  return true;
}

void WaveformBuilder::endThread() {
  m_thread.join();
  // The source is driven by one thread at a time: the worker has ended.
  m_source.stop();
}

void WaveformBuilder::work() {
  const int64_t span = m_toBytes - m_fromBytes;
  bool ended = false;
  while (!m_stopping.load(std::memory_order_relaxed)) {
    const int16_t* block = nullptr;
    const uint32_t frames = m_source.fetch(kBlockFrames, &block);
    if (frames == 0 || !block) {
      ended = true;
      break;
    }
    add(block, std::min(frames, kBlockFrames));
    // Bins are handed over a block at a time, so that readers take the
    // summary's lock once per block, not once per bin.
    flush(false);
    if (span > 0) {
      const double p = static_cast<double>(m_source.positionBytes() - m_fromBytes) / span;
      m_progress.store(std::clamp(p, 0.0, 1.0), std::memory_order_relaxed);
    }
  }
  if (ended) {
    flush(true);
    m_summary->finish();
    m_progress.store(1.0, std::memory_order_relaxed);
  }
  {
    std::lock_guard<std::mutex> g(m_endLock);
    m_done = true;
  }
  m_ended.notify_all();
}

void WaveformBuilder::add(const int16_t* block, uint32_t frames) {
  const uint32_t binFrames = m_summary->binFrames();
  for (uint32_t f = 0; f < frames;) {
    // Both channels together: the samples of a run, in one sweep.
    const uint32_t n = std::min(frames - f, binFrames - m_binFill);
    widenBy(block + 2 * size_t{f}, 2 * size_t{n}, &m_bin.min, &m_bin.max);
    m_binFill += n;
    f += n;
    if (m_binFill == binFrames) {
      m_full.push_back(m_bin);
      m_bin = WavePoint{};
      m_binFill = 0;
    }
  }
  m_pendingFrames += frames;
}

void WaveformBuilder::flush(bool withPartBin) {
  if (withPartBin && m_binFill > 0) {
    m_full.push_back(m_bin);
    m_binFill = 0;
  }
  // Frames of a bin still being filled are counted once it is appended.
  const uint64_t frames = m_pendingFrames - m_binFill;
  if (m_full.empty() && frames == 0) return;
  m_summary->append(m_full.data(), m_full.size(), frames);
  m_full.clear();
  m_pendingFrames -= frames;
}

}  // namespace brivane
