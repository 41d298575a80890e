// SPDX-License-Identifier: GPL-2.0-or-later
// Times and byte positions of a movie on the time line of a rip of the whole movie.
#include "audio/TimeSearch.h"

#include <algorithm>

#include "audio/AudioExtractor.h"
#include "audio/FrameAssembler.h"

namespace brivane {

namespace {

// Clock samples taken to find joined files: one per this many bytes, within
// the bounds below. A file shorter than the spacing between two samples can
// hide a join (its clock may not fall below the sample before it), so a
// small movie, such as a DVD title of short cells, is still sampled often.
constexpr int64_t kSampleSpacingBytes = 256 * 1024;
constexpr int64_t kMinSamples = 16, kMaxSamples = 1024;
// How far before a join a reader starts to cross it as a rip does: enough
// for the packets just before it to be read as they are in a rip.
constexpr int64_t kLeadInBytes = 1024 * 1024;
// The end of the sound is read from the last stretch of this size.
constexpr int64_t kTailBytes = 2 * 1024 * 1024;
// Packets read after a seek to meet a pack header; more means no pack follows.
constexpr int kPacketsToAPack = 4096;

}  // namespace

TimeSearch::TimeSearch(const AudioExtractor& extractor, int64_t lengthBytes)
    : m_length(std::max<int64_t>(lengthBytes, 0)),
      m_streamId(extractor.streamId()),
      m_subStreamId(extractor.subStreamId()) {
  m_reader.bind(extractor.reader().pair());
  m_rate = extractor.sourceRate() > 0 ? extractor.sourceRate() : 48000;
  m_kind = extractor.kind();
}

bool TimeSearch::rawClockAt(int64_t positionBytes, int64_t* scr) {
  if (positionBytes >= m_length || !m_reader.setPosition(positionBytes)) return false;
  const uint8_t* payload = nullptr;
  PacketInfo info;
  for (int i = 0; i < kPacketsToAPack; ++i) {
    if (!m_reader.nextPacket(payload, info)) return false;
    // A packet met before any pack header has its clock from an earlier
    // read: the time of a position is that of the next pack.
    if (info.packHeaderSeen) {
      *scr = info.scr;
      return true;
    }
  }
  return false;
}

int64_t TimeSearch::findRestart(int64_t lo, int64_t hi, int64_t loScr) {
  // Invariant: the pack at lo is before the restart, the one at hi after it.
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    int64_t scr = 0;
    if (rawClockAt(mid, &scr) && scr < loScr)
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

TimeSearch::Segment TimeSearch::segmentAcross(const Segment& before, int64_t joinBytes) {
  Segment next{joinBytes, before.offsetTicks, before.floorTicks};
  // Start at a pack, so that the reader's time zero is that pack's clock.
  const int64_t from =
      m_reader.packStartBefore(std::max(before.startBytes, joinBytes - kLeadInBytes));
  int64_t fromScr = 0, joinScr = 0;
  if (!rawClockAt(from, &fromScr) || !rawClockAt(joinBytes, &joinScr)) return next;
  if (!m_reader.setPosition(from)) return next;
  m_reader.resetTimeline();
  const uint8_t* payload = nullptr;
  PacketInfo info;
  bool past = false;
  int64_t latest = 0;
  for (;;) {
    past = past || m_reader.position() >= joinBytes;
    if (!m_reader.nextPacketContinuous(payload, info)) return next;
    // The first pack that starts at or after the join is the next file's.
    if (past && info.packHeaderSeen) break;
    latest = std::max(latest, info.scr);
  }
  const int64_t base = fromScr + before.offsetTicks;
  next.offsetTicks = base + info.scr - joinScr;
  next.floorTicks = std::max(before.floorTicks, base + latest);
  return next;
}

void TimeSearch::mapSegments() {
  if (m_mapped) return;
  m_mapped = true;
  m_segments.clear();
  m_joins.clear();
  int64_t firstScr = 0;
  if (!rawClockAt(0, &firstScr)) {
    m_segments.push_back(Segment{});
    return;
  }
  m_segments.push_back(Segment{0, -firstScr});
  const int64_t samples = std::clamp(m_length / kSampleSpacingBytes, kMinSamples, kMaxSamples);
  int64_t prevPos = 0, prevScr = firstScr;
  for (int64_t i = 1; i <= samples; ++i) {
    const int64_t pos = m_length * i / samples;
    int64_t scr = 0;
    if (i == samples || !rawClockAt(pos, &scr)) break;  // past the last pack
    if (scr < prevScr) {
      const int64_t join = findRestart(prevPos, pos, prevScr);
      m_segments.push_back(segmentAcross(m_segments.back(), join));
      m_joins.push_back(join);
    }
    prevPos = pos;
    prevScr = scr;
  }
}

const TimeSearch::Segment& TimeSearch::segmentOf(int64_t positionBytes) const {
  auto it = std::upper_bound(m_segments.begin(), m_segments.end(), positionBytes,
                             [](int64_t p, const Segment& s) { return p < s.startBytes; });
  return it == m_segments.begin() ? m_segments.front() : *std::prev(it);
}

const std::vector<int64_t>& TimeSearch::joins() {
  mapSegments();
  return m_joins;
}

int64_t TimeSearch::durationTicks() {
  if (m_duration >= 0) return m_duration;
  mapSegments();
  const Segment& last = m_segments.back();
  const int64_t from = std::max(last.startBytes, m_length - kTailBytes);
  int64_t end = 0;
  if (m_reader.setPosition(from)) {
    // The stream's frames, each from its stamp or right behind the one
    // before it, as the rip lays them: a packet's stamp is that of the first
    // frame starting in it, not of the last.
    FrameAssembler assembler;
    assembler.setKind(m_kind);
    FrameList frames;
    int64_t frameEnd = -1;
    const uint8_t* payload = nullptr;
    PacketInfo info;
    bool packSeen = false;
    while (m_reader.nextPacket(payload, info)) {
      packSeen = packSeen || info.packHeaderSeen;
      if (!packSeen) continue;  // still in the pack before the position
      end = std::max(end, info.scr);
      const bool ours =
          static_cast<int>(info.streamId) == m_streamId &&
          (m_kind == AudioKind::Mpeg || static_cast<int>(info.subStreamId) == m_subStreamId);
      if (!ours || info.payloadLength == PacketInfo::kSkippedLength) continue;
      assembler.feed(payload, static_cast<int>(info.payloadLength), info.pts, frames);
      for (const AudioFrame& f : frames) {
        const int64_t start = f.hasStamp ? f.stamp27MHz : frameEnd;
        if (start < 0) continue;  // no stamp yet to count from
        frameEnd = start + static_cast<int64_t>(f.samples) * kTicksPerSecond / m_rate;
      }
      frames.clear();
    }
    end = std::max(end, frameEnd);
  }
  m_duration = std::max<int64_t>(end + last.offsetTicks, 0);
  return m_duration;
}

int64_t TimeSearch::timeAt(int64_t positionBytes) {
  mapSegments();
  int64_t scr = 0;
  if (!rawClockAt(std::max<int64_t>(positionBytes, 0), &scr)) return durationTicks();
  const Segment& segment = segmentOf(positionBytes);
  return std::max<int64_t>({scr + segment.offsetTicks, segment.floorTicks, 0});
}

int64_t TimeSearch::readingStartAt(int64_t positionBytes) {
  mapSegments();
  int64_t scr = 0;
  if (!rawClockAt(std::max<int64_t>(positionBytes, 0), &scr)) return durationTicks();
  return std::max<int64_t>(scr + segmentOf(positionBytes).offsetTicks, 0);
}

int64_t TimeSearch::clockAt(int64_t positionBytes) {
  int64_t first = 0, scr = 0;
  if (!rawClockAt(0, &first) || !rawClockAt(std::max<int64_t>(positionBytes, 0), &scr)) return 0;
  return std::max<int64_t>(scr - first, 0);
}

int64_t TimeSearch::leadInStart(int64_t positionBytes) {
  constexpr int64_t kLeadInSeconds = 3;
  int64_t scr = 0;
  if (!rawClockAt(std::max<int64_t>(positionBytes, 0), &scr) || m_reader.muxRate() == 0) return 0;
  const int64_t bytes = static_cast<int64_t>(m_reader.muxRate()) * 50 * kLeadInSeconds;
  return std::max<int64_t>(positionBytes - bytes, 0);
}

int64_t TimeSearch::positionOf(int64_t ticks) {
  if (ticks <= 0 || m_length == 0) return 0;
  if (ticks >= durationTicks()) return m_length;
  // T(lo) < ticks <= T(hi); T does not decrease with the position.
  int64_t lo = 0, hi = m_length;
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (timeAt(mid) >= ticks)
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

}  // namespace brivane
