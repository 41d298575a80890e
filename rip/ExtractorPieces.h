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
// the samples of its times on the whole movie's time line, so no sample is
// lost or doubled where two pieces meet. A piece is decoded from a lead-in
// of three seconds before it, on which the decoders warm up; MPEG audio
// then gives the uncut rip's samples, AC-3 those but for liba52's dither
// noise. What carries over from one sample to the next beyond the warm-up
// (the resampler's phase, the range compressor's gain) cannot be cut: such
// rips are read whole.
class ExtractorPieces : public PieceSources {
 public:
  // whole: the one-thread rip's source (its extractor probed, its stream
  // chosen, its range times set). module and path open the movie again for
  // each worker; both must outlive the pieces' readers.
  ExtractorPieces(const ExtractorRipSource& whole, const MismRecord* module, std::string path)
      : m_whole(whole), m_module(module), m_path(std::move(path)) {}

  // The longest piece, 27 MHz ticks: a bound on each worker's memory; each
  // piece also costs the decoding of its lead-in.
  void setPieceTicks(int64_t maxTicks) { m_maxTicks = maxTicks; }

  std::vector<RipPiece> plan(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) override;
  std::unique_ptr<PieceSource> open(unsigned workers, std::string* why) override;

 private:
  const ExtractorRipSource& m_whole;
  const MismRecord* m_module;
  std::string m_path;
  int64_t m_maxTicks = 20 * 27000000LL;
};

}  // namespace brivane::rip
