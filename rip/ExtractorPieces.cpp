// SPDX-License-Identifier: GPL-2.0-or-later
// Planning a parallel rip's pieces on the time line, and a reading per worker.
#include "rip/ExtractorPieces.h"

#include <algorithm>

#include "audio/TimeSearch.h"

namespace brivane::rip {

namespace {

// A worker's reading of the movie's sound: a handle of its own on the movie,
// and an extractor bound to it.
class ExtractorPiece : public PieceSource {
 public:
  ExtractorPiece(const MismRecord* module, MismHandle handle, const AudioOptions& options,
                 int64_t lengthBytes)
      : m_pair{handle, module}, m_source(m_extractor, options, lengthBytes) {}
  ~ExtractorPiece() override {
    m_extractor.stop();
    if (m_pair.module->close) m_pair.module->close(m_pair.handle);
  }

  bool start(int streamId, int subStreamId) {
    // The pieces run side by side already: a decoding thread of each's own
    // would only take turns with them.
    m_extractor.setDecodeAhead(false);
    return m_extractor.probe(&m_pair) && m_extractor.selectStream(streamId, subStreamId);
  }
  bool prepare(const RipPiece& piece, uint32_t rateHz, std::string* why) override {
    m_source.setRangeTimes(piece.fromTicks, piece.toTicks);
    return m_source.prepareRange(piece.fromBytes, piece.toBytes, rateHz, why);
  }
  uint32_t fetch(uint32_t frames, const int16_t** block) override {
    return m_source.fetch(frames, block);
  }
  void stop() override { m_source.stop(); }

 private:
  StreamPair m_pair;  // the extractor's reader holds its address
  AudioExtractor m_extractor;
  ExtractorRipSource m_source;
};

}  // namespace

int64_t ExtractorPieces::pieceCount(int64_t spanTicks, unsigned threads) const {
  if (threads < 2 || m_minTicks <= 0 || m_maxTicks < m_minTicks) return 0;
  const int64_t longest = (spanTicks + m_maxTicks - 1) / m_maxTicks;
  return std::min(std::max<int64_t>(threads, longest), spanTicks / m_minTicks);
}

std::vector<RipPiece> ExtractorPieces::plan(int64_t fromBytes, int64_t toBytes, uint32_t rateHz,
                                            unsigned threads) {
  AudioExtractor& extractor = m_whole.extractor();
  if (!m_module || !m_module->open || rateHz != m_whole.sourceRateHz() ||
      m_whole.options().compress)
    return {};
  const int64_t length = m_whole.lengthBytes();
  TimeSearch search(extractor, length);
  int64_t start = m_whole.fromTicks();
  if (start < 0) start = fromBytes > 0 ? search.timeAt(fromBytes) : 0;
  int64_t end = m_whole.toTicks();
  if (end < 0) end = toBytes < length ? search.timeAt(toBytes) : search.durationTicks();
  const int64_t count = pieceCount(end - start, threads);
  if (count < 2) return {};

  std::vector<RipPiece> pieces(static_cast<size_t>(count));
  const int rate = static_cast<int>(rateHz);
  for (int64_t k = 0; k < count; ++k) {
    RipPiece& p = pieces[static_cast<size_t>(k)];
    p.fromTicks = start + (end - start) * k / count;
    p.toTicks = start + (end - start) * (k + 1) / count;
    p.frames = AudioTimeline::ticksToFrames(p.toTicks, rate) -
               AudioTimeline::ticksToFrames(p.fromTicks, rate);
    p.fromBytes = search.positionOf(p.fromTicks);
    p.toBytes = search.positionOf(p.toTicks);
  }
  // The range's own ends stay as the one-thread rip has them.
  pieces.front().fromBytes = fromBytes;
  pieces.front().fromTicks = m_whole.fromTicks();
  pieces.back().toBytes = toBytes;
  pieces.back().toTicks = m_whole.toTicks();
  return pieces;
}

std::unique_ptr<PieceSource> ExtractorPieces::open(std::string* why) {
  const MismHandle handle = m_module->open(m_path.c_str());
  if (!handle) {
    *why = "the movie " + m_path + " could not be opened once more";
    return nullptr;
  }
  auto piece =
      std::make_unique<ExtractorPiece>(m_module, handle, m_whole.options(), m_whole.lengthBytes());
  const AudioExtractor& extractor = m_whole.extractor();
  if (!piece->start(extractor.streamId(), extractor.subStreamId())) {
    *why = "the sound of " + m_path + " could not be found once more";
    return nullptr;
  }
  return piece;
}

}  // namespace brivane::rip
