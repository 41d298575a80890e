// SPDX-License-Identifier: GPL-2.0-or-later
// A rip source that decodes pieces of the range on several threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rip/RipSource.h"

namespace brivane::rip {

// A stretch of a rip's range: where its reading is aimed (byte positions)
// and the times it begins and ends at on the whole movie's time line, 27 MHz
// ticks (-1: by the byte position, as a rip of those bytes would).
struct RipPiece {
  int64_t fromBytes = 0;
  int64_t toBytes = 0;
  int64_t fromTicks = -1;
  int64_t toTicks = -1;
  // Stereo frames the piece holds at the rip's rate; the last piece may
  // hold more (it runs to the end of the sound).
  int64_t frames = 0;
  // Where its reading begins, before fromBytes, and that position's time
  // (27 MHz ticks); -1: where a rip of the piece alone would begin.
  int64_t readFromBytes = -1;
  int64_t readFromTicks = 0;
};

// One worker's own reading of the movie's sound (its own file handle and
// decoders), aimed at one piece after another. Driven by the worker thread,
// except that it is made and deleted on the thread that prepares the rip.
class PieceSource {
 public:
  virtual ~PieceSource() = default;
  // Readies the piece's sound at rateHz; false with *why set when it cannot.
  virtual bool prepare(const RipPiece& piece, uint32_t rateHz, std::string* why) = 0;
  // As RipSource::fetch().
  virtual uint32_t fetch(uint32_t frames, const int16_t** block) = 0;
  virtual void stop() = 0;
};

// What the parallel source needs to know of the movie.
class PieceSources {
 public:
  virtual ~PieceSources() = default;
  // Cuts [fromBytes, toBytes) at rateHz into pieces that join up without a
  // sample lost or doubled. The plan depends on nothing but the range and the rate, never
  // on the number of threads, so the rip is the same bytes whatever that
  // number. Fewer than two when the range is too short to cut or its sound
  // cannot be cut (then it is read whole, on one thread).
  virtual std::vector<RipPiece> plan(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) = 0;
  // A reading of its own for one of `workers` workers; null with *why set
  // when the movie cannot be opened once more.
  virtual std::unique_ptr<PieceSource> open(unsigned workers, std::string* why) = 0;
};

// Hands out the pieces' sound in order, in blocks of the size asked for,
// while the workers decode the pieces (worker w takes pieces w, w + n,
// w + 2n ...). Each worker fills one piece at a time and starts its next one
// only once the rip has taken the last; so memory is a piece per worker,
// whatever the length of the movie.
//
// Each piece is decoded from a fresh start: a decoder whose output depends
// on every frame since it started (liba52 dithers with a generator that
// runs on from frame to frame) makes no two cuts of one long decoding
// agree. One thread decodes the same pieces, one after the other, so the
// bytes are the same for every number of threads.
//
// When the plan does not cut the range, every call goes to `single`, the
// source that reads it whole.
class ParallelSource : public RipSource {
 public:
  // threads: workers at most; 0: as many as the machine has cores.
  ParallelSource(RipSource& single, PieceSources& pieces, unsigned threads);
  ~ParallelSource() override;
  ParallelSource(const ParallelSource&) = delete;
  ParallelSource& operator=(const ParallelSource&) = delete;

  uint32_t sourceRateHz() const override { return m_single.sourceRateHz(); }
  int64_t lengthBytes() const override { return m_single.lengthBytes(); }
  bool prepare(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) override;
  uint32_t fetch(uint32_t frames, const int16_t** block) override;
  // Interpolated inside the piece being handed out, so progress moves
  // evenly however far ahead the workers are.
  int64_t positionBytes() const override;
  void stop() override;
  std::string failure() const override;

  // Whether the range being ripped was cut; the pieces it was cut into.
  bool parallel() const { return !m_pieces.empty(); }
  const std::vector<RipPiece>& pieces() const { return m_pieces; }

 private:
  static constexpr uint32_t kChunkFrames = 16384;

  // The piece a worker is filling or has filled, read by the rip as it grows.
  struct Slot {
    size_t piece = 0;  // index into m_pieces
    std::deque<std::vector<int16_t>> chunks;
    int64_t made = 0;  // frames in the chunks
    bool filled = false;
    std::string failure;  // why the piece could not be read
    bool taken = true;    // the rip is through with it: the worker may go on
  };
  struct Worker {
    std::unique_ptr<PieceSource> source;
    Slot slot;
    std::vector<std::vector<int16_t>> spare;  // chunks to fill again; the worker's own
    std::thread thread;
  };

  bool startWorkers(uint32_t rateHz);
  void work(size_t w, uint32_t rateHz);
  // Fills the worker's slot with the piece; false when stopped or failed.
  bool fillPiece(Worker& worker, size_t piece, uint32_t rateHz);
  // Copies up to frames frames of the piece being handed out to `to`,
  // waiting for them to be made; 0 once it is through (it is then given
  // back and the next piece is the one handed out), -1 once the rip has
  // stopped or failed.
  int64_t copyFromPiece(int16_t* to, uint32_t frames);
  void endWorkers();
  void clear();

  RipSource& m_single;
  PieceSources& m_sources;
  unsigned m_threads;
  std::vector<RipPiece> m_pieces;
  std::vector<Worker> m_workers;

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_stopping = false;
  std::string m_failure;

  // The rip's side.
  size_t m_piece = 0;       // the piece being handed out
  int64_t m_pieceRead = 0;  // frames of it handed out
  int64_t m_toBytes = 0;    // the range's end
  std::vector<int16_t> m_block;
};

}  // namespace brivane::rip
