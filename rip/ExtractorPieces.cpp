// SPDX-License-Identifier: GPL-2.0-or-later
// Planning a parallel rip's pieces on the time line, and a reading per worker.
#include "rip/ExtractorPieces.h"

#include <algorithm>

#include "audio/TimeSearch.h"

namespace brivane::rip {

namespace {

constexpr int64_t kLeadInTicks = 3 * TimeSearch::kTicksPerSecond;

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

  // decodeAhead: decoding on a thread of its own beside the reading; where
  // pieces run side by side already, such threads would only take turns
  // with them.
  bool start(int streamId, int subStreamId, bool decodeAhead) {
    m_extractor.setDecodeAhead(decodeAhead);
    return m_extractor.probe(&m_pair) && m_extractor.selectStream(streamId, subStreamId);
  }
  bool prepare(const RipPiece& piece, uint32_t rateHz, std::string* why) override {
    m_source.setRangeTimes(piece.fromTicks, piece.toTicks);
    m_source.setReading({piece.readFromBytes, piece.readFromTicks});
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

std::vector<RipPiece> ExtractorPieces::plan(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) {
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
  if (m_maxTicks <= 0) return {};
  const int64_t count = (end - start + m_maxTicks - 1) / m_maxTicks;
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
    if (k > 0) {
      // A lead-in of three seconds of the movie's time: the frames heard
      // from the piece's start on are sent less than that ahead, and the
      // decoders warm up on those before. A lead-in by the mux rate, which
      // is the highest rate, would read four times as much of a DVD.
      p.readFromBytes =
          std::max(search.positionOf(p.fromTicks - kLeadInTicks), search.leadInStart(p.fromBytes));
      p.readFromTicks = search.readingStartAt(p.readFromBytes);
    }
  }
  // The range's own ends stay as the one-thread rip has them.
  pieces.front().fromBytes = fromBytes;
  pieces.front().fromTicks = m_whole.fromTicks();
  pieces.back().toBytes = toBytes;
  pieces.back().toTicks = m_whole.toTicks();
  return pieces;
}

std::unique_ptr<PieceSource> ExtractorPieces::open(unsigned workers, std::string* why) {
  const MismHandle handle = m_module->open(m_path.c_str());
  if (!handle) {
    *why = "the movie " + m_path + " could not be opened once more";
    return nullptr;
  }
  auto piece =
      std::make_unique<ExtractorPiece>(m_module, handle, m_whole.options(), m_whole.lengthBytes());
  const AudioExtractor& extractor = m_whole.extractor();
  if (!piece->start(extractor.streamId(), extractor.subStreamId(), workers < 2)) {
    *why = "the sound of " + m_path + " could not be found once more";
    return nullptr;
  }
  return piece;
}

}  // namespace brivane::rip
