// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding the pieces of a rip's range on worker threads, handed out in order.
#include "rip/ParallelSource.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace brivane::rip {

ParallelSource::ParallelSource(RipSource& single, PieceSources& pieces, unsigned threads)
    : m_single(single),
      m_sources(pieces),
      m_threads(threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency())) {}

ParallelSource::~ParallelSource() { clear(); }

bool ParallelSource::prepare(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) {
  clear();
  m_pieces = m_sources.plan(fromBytes, toBytes, rateHz);
  if (m_pieces.size() >= 2) {
    m_toBytes = toBytes;
    if (startWorkers(rateHz)) return true;
    clear();
  }
  m_pieces.clear();
  return m_single.prepare(fromBytes, toBytes, rateHz);
}

bool ParallelSource::startWorkers(uint32_t rateHz) {
  const size_t count = std::min<size_t>(m_threads, m_pieces.size());
  // The movie is opened on this thread: input modules keep what they
  // report of an open for the thread that shows it.
  m_workers.resize(count);
  for (Worker& worker : m_workers) {
    std::string why;
    worker.source = m_sources.open(static_cast<unsigned>(count), &why);
    if (!worker.source) return false;
  }
  for (size_t w = 0; w < count; ++w) {
    try {
      m_workers[w].thread = std::thread(&ParallelSource::work, this, w, rateHz);
    } catch (const std::system_error&) {
      return false;
    }
  }
  return true;
}

void ParallelSource::work(size_t w, uint32_t rateHz) {
  for (size_t piece = w; piece < m_pieces.size(); piece += m_workers.size())
    if (!fillPiece(m_workers[w], piece, rateHz)) return;
}

bool ParallelSource::fillPiece(Worker& worker, size_t piece, uint32_t rateHz) {
  Slot& slot = worker.slot;
  {
    std::unique_lock<std::mutex> g(m_lock);
    m_changed.wait(g, [&] { return m_stopping || slot.taken; });
    if (m_stopping) return false;
    slot.piece = piece;
    // The last piece's chunks are filled again: memory once handed back to
    // the system would have to be faulted in afresh, page by page.
    while (!slot.chunks.empty()) {
      worker.spare.push_back(std::move(slot.chunks.back()));
      slot.chunks.pop_back();
    }
    slot.made = 0;
    slot.filled = slot.taken = false;
    slot.failure.clear();
  }
  std::string why;
  if (!worker.source->prepare(m_pieces[piece], rateHz, &why)) {
    // Told when the rip gets here: the pieces before are written first, as
    // on one thread.
    std::lock_guard<std::mutex> g(m_lock);
    slot.failure = why.empty() ? std::string("the movie could not be read") : why;
    slot.filled = true;
    m_changed.notify_all();
    return false;
  }
  const int16_t* block = nullptr;
  while (uint32_t frames = worker.source->fetch(kChunkFrames, &block)) {
    if (!block) break;
    std::vector<int16_t> chunk;
    if (!worker.spare.empty()) {
      chunk = std::move(worker.spare.back());
      worker.spare.pop_back();
    }
    chunk.assign(block, block + size_t{frames} * 2);
    std::lock_guard<std::mutex> g(m_lock);
    if (m_stopping) break;
    slot.chunks.push_back(std::move(chunk));
    slot.made += frames;
    m_changed.notify_all();
  }
  worker.source->stop();
  std::lock_guard<std::mutex> g(m_lock);
  slot.filled = true;
  m_changed.notify_all();
  return !m_stopping;
}

int64_t ParallelSource::copyFromPiece(int16_t* to, uint32_t frames) {
  Slot& slot = m_workers[m_piece % m_workers.size()].slot;
  const int16_t* from = nullptr;
  int64_t available = 0;
  {
    std::unique_lock<std::mutex> g(m_lock);
    m_changed.wait(g, [&] {
      return m_stopping ||
             (slot.piece == m_piece && !slot.taken && (slot.made > m_pieceRead || slot.filled));
    });
    if (m_stopping) return -1;
    if (slot.made == m_pieceRead && !slot.failure.empty()) {
      m_failure = slot.failure;
      return -1;
    }
    if (slot.made == m_pieceRead) {
      // Through with the piece: its worker may go on to its next one.
      slot.taken = true;
      ++m_piece;
      m_pieceRead = 0;
      m_changed.notify_all();
      return 0;
    }
    // Every chunk but a piece's last holds kChunkFrames frames, and a chunk
    // stays where it is once it has been added.
    const std::vector<int16_t>& chunk = slot.chunks[size_t(m_pieceRead / kChunkFrames)];
    const int64_t offset = m_pieceRead % kChunkFrames;
    from = chunk.data() + offset * 2;
    available = std::min<int64_t>(slot.made - m_pieceRead, int64_t(chunk.size() / 2) - offset);
  }
  const int64_t n = std::min<int64_t>(frames, available);
  std::memcpy(to, from, static_cast<size_t>(n) * 4);
  m_pieceRead += n;
  return n;
}

uint32_t ParallelSource::fetch(uint32_t frames, const int16_t** block) {
  if (!parallel()) return m_single.fetch(frames, block);
  *block = nullptr;
  if (m_workers.empty()) return 0;  // stopped
  m_block.resize(size_t{frames} * 2);
  uint32_t got = 0;
  // A piece's end falls anywhere in a block: the block goes on with the
  // next piece, so blocks come out as the one-thread source cuts them.
  while (got < frames && m_piece < m_pieces.size()) {
    const int64_t n = copyFromPiece(m_block.data() + size_t{got} * 2, frames - got);
    if (n < 0) break;  // stopped or failed
    got += static_cast<uint32_t>(n);
  }
  if (got > 0) *block = m_block.data();
  return got;
}

int64_t ParallelSource::positionBytes() const {
  if (!parallel()) return m_single.positionBytes();
  if (m_piece >= m_pieces.size()) return m_toBytes;
  const RipPiece& p = m_pieces[m_piece];
  const double share =
      p.frames > 0 ? std::min(1.0, static_cast<double>(m_pieceRead) / static_cast<double>(p.frames))
                   : 0.0;
  return p.fromBytes + static_cast<int64_t>(share * static_cast<double>(p.toBytes - p.fromBytes));
}

std::string ParallelSource::failure() const {
  if (!parallel()) return m_single.failure();
  std::lock_guard<std::mutex> g(m_lock);
  return m_failure;
}

void ParallelSource::endWorkers() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stopping = true;
  }
  m_changed.notify_all();
  for (Worker& worker : m_workers)
    if (worker.thread.joinable()) worker.thread.join();
}

void ParallelSource::clear() {
  endWorkers();
  m_workers.clear();  // closes each worker's reading of the movie here
  m_stopping = false;
  m_failure.clear();
  m_piece = 0;
  m_pieceRead = 0;
}

void ParallelSource::stop() {
  if (!parallel()) {
    m_single.stop();
    return;
  }
  endWorkers();
  m_workers.clear();
}

}  // namespace brivane::rip
