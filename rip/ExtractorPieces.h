// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of a rip through the audio extractor, each read through a handle of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin-api/mism.h"
#include "rip/ExtractorRipSource.h"
#include "rip/ParallelSource.h"

namespace brivane::rip {

// Cuts a rip's range at times inside it: a ranged rip starts and ends on
// the samples of its times on the whole movie's time line, so the pieces'
// sounds laid end to end are the one-thread rip's. That holds while no
// stage carries state from one sample to the next beyond the decoders'
// (which warm up on each piece's lead-in): a rip at another rate than the
// movie's (the resampler's phase) or with range compression (its gain)
// stays on one thread.
class ExtractorPieces : public PieceSources {
 public:
  // whole: the one-thread rip's source (its extractor probed, its stream
  // chosen, its range times set). module and path open the movie again for
  // each worker; both must outlive the pieces' readers.
  ExtractorPieces(const ExtractorRipSource& whole, const MismRecord* module, std::string path)
      : m_whole(whole), m_module(module), m_path(std::move(path)) {}

  // Piece lengths, 27 MHz ticks: the range is shared out in pieces of at
  // most maxTicks (a bound on each worker's memory), as many as there are
  // threads if longer ones are not needed, none shorter than minTicks (each
  // costs a lead-in of a few seconds' decoding).
  void setPieceTicks(int64_t minTicks, int64_t maxTicks) {
    m_minTicks = minTicks;
    m_maxTicks = maxTicks;
  }

  std::vector<RipPiece> plan(int64_t fromBytes, int64_t toBytes, uint32_t rateHz,
                             unsigned threads) override;
  std::unique_ptr<PieceSource> open(std::string* why) override;

 private:
  // How many pieces a span of the sound is cut into; below 2: none.
  int64_t pieceCount(int64_t spanTicks, unsigned threads) const;

  const ExtractorRipSource& m_whole;
  const MismRecord* m_module;
  std::string m_path;
  int64_t m_minTicks = 5 * 27000000LL;
  int64_t m_maxTicks = 20 * 27000000LL;
};

}  // namespace brivane::rip
