// SPDX-License-Identifier: GPL-2.0-or-later
// The video decoder's byte cursor: packets on the time line, bytes forward and backward, and the
// bit window's feed.
#include "video/VideoByteCursor.h"

#include <algorithm>

#include "demux/StartCode.h"

namespace brivane::video {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}  // namespace

VideoByteCursor::VideoByteCursor(BitReader& window, SubpictureDecoder& subpictures)
    : m_window(window), m_subpictures(subpictures) {}

void VideoByteCursor::open(std::unique_ptr<VideoPacketSource> source, const StreamPair* pair,
                           const CursorStreams& streams) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_source = std::move(source);
  m_source->bind(pair);
  m_streams = streams;
  forgetHand();
}

void VideoByteCursor::forgetHand() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_hasHand = false;
  m_handLen = 0;
  m_handOffset.store(0, kRelaxed);
  m_handPts = m_handScr = 0;
}

void VideoByteCursor::takeInHand(const uint8_t* payload, uint32_t length, int64_t end,
                                 uint32_t offset) {
  m_hand.assign(payload, payload + length);
  m_handLen = length;
  m_handOffset.store(offset, kRelaxed);
  m_handEnd = end;
}

void VideoByteCursor::rememberTimes(int64_t end, int64_t pts, int64_t scr) {
  m_recent[m_recentNext] = TimedPacket{end, pts, scr, false};
  m_recentNext = (m_recentNext + 1) % m_recent.size();
}

bool VideoByteCursor::recallTimes(int64_t end, int64_t& pts, int64_t& scr) const {
  for (const TimedPacket& p : m_recent) {
    if (p.end != end) continue;
    pts = p.ptsTaken ? 0 : p.pts27MHz;
    scr = p.scr27MHz;
    return true;
  }
  pts = scr = 0;
  return false;
}

void VideoByteCursor::takeHandTimes(const PacketInfo& info, bool onTimeline) {
  if (!onTimeline) {
    recallTimes(m_handEnd, m_handPts, m_handScr);
    return;
  }
  m_handPts = info.pts;
  m_handScr = info.scr;
  rememberTimes(m_handEnd, m_handPts, m_handScr);
}

void VideoByteCursor::markPtsTaken() {
  for (TimedPacket& p : m_recent)
    if (p.end == m_handEnd) p.ptsTaken = true;
}

bool VideoByteCursor::isSubpicture(const PacketInfo& info) const {
  return m_streams.subpictureId >= 0 &&
         info.streamId == static_cast<uint32_t>(m_streams.subpictureId) &&
         info.subStreamId == static_cast<uint32_t>(m_streams.subpictureSubId);
}

void VideoByteCursor::routeSubpicture(int64_t position, const uint8_t* payload,
                                      const PacketInfo& info, bool onTimeline) {
  if (m_preparingRange) {
    // The same packet may be met several times while references are found.
    for (const HeldSubpicture& h : m_heldSubpictures)
      if (h.position == position) return;
    // A few units' worth; a range start never needs more.
    if (m_heldSubpictures.size() >= 64) return;
    m_heldSubpictures.push_back(
        HeldSubpicture{position, info.pts, {payload, payload + info.payloadLength}});
    return;
  }
  // A packet read again has reached the subpicture decoder already.
  if (onTimeline)
    m_subpictures.addPacket(payload, info.payloadLength, SubpictureDecoder::msFromPts(info.pts));
}

void VideoByteCursor::routeHeldSubpictures(int64_t before, int64_t rawZero27MHz) {
  std::sort(
      m_heldSubpictures.begin(), m_heldSubpictures.end(),
      [](const HeldSubpicture& a, const HeldSubpicture& b) { return a.position < b.position; });
  for (const HeldSubpicture& h : m_heldSubpictures) {
    // Packets from here on are read again as playing goes on.
    if (h.position >= before) break;
    const int64_t pts = h.rawPts27MHz ? h.rawPts27MHz - rawZero27MHz : 0;
    m_subpictures.addPacket(h.payload.data(), h.payload.size(), SubpictureDecoder::msFromPts(pts));
  }
  m_heldSubpictures.clear();
}

void VideoByteCursor::beginRangePreparation() {
  m_preparingRange = true;
  m_heldSubpictures.clear();
}

void VideoByteCursor::endRangePreparation(int64_t first) {
  m_preparingRange = false;
  if (seek(first, true)) {
    // The subpictures met on the way go onto the range's time line: its
    // zero is the clock reference of the pack the seek read first.
    routeHeldSubpictures(m_handEnd, m_source->rawScr() - m_handScr);
  }
  m_heldSubpictures.clear();
}

bool VideoByteCursor::fetchVideoPacket() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_source) return false;
  if (m_hasHand && m_readerPos != m_handEnd) {
    m_source->setPosition(m_handEnd);
    m_readerPos = m_handEnd;
  }
  int64_t at = m_readerPos >= 0 ? m_readerPos : m_source->position();
  const uint8_t* payload = nullptr;
  PacketInfo info;
  for (;;) {
    // A packet read before is not new on the time line: mapping it again
    // would take its repeated clock reference for a restart of the clock.
    const bool onTimeline = at >= m_timelineEnd && !m_preparingRange;
    if (!m_source->nextPacket(payload, info, !onTimeline)) {
      m_readerPos = m_source->position();
      return false;
    }
    const int64_t start = at;
    at = m_source->position();
    if (onTimeline) m_timelineEnd = at;
    // Skipped packets carry a length of 255 and an id that is neither ours
    // nor the subpicture stream's; a real packet may be 255 bytes long too.
    if (isSubpicture(info)) {
      routeSubpicture(start, payload, info, onTimeline);
      continue;
    }
    if (info.streamId != m_streams.videoId || info.payloadLength == 0) continue;
    takeInHand(payload, info.payloadLength, at, 0);
    m_readerPos = m_handEnd;
    takeHandTimes(info, onTimeline);
    m_hasHand = true;
    return true;
  }
}

bool VideoByteCursor::nextChunk(const uint8_t*& data, size_t& size) {
  if (!fetchVideoPacket()) {
    m_endOfData = true;
    return false;
  }
  m_endOfData = false;
  // The window takes the whole payload: the packet counts as consumed.
  m_handOffset.store(m_handLen, kRelaxed);
  data = m_hand.data();
  size = m_handLen;
  return true;
}

bool VideoByteCursor::loadPreviousPacket() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_hasHand || !m_source) return false;
  // The search moves the reader; the next forward read must go back first.
  m_readerPos = -1;
  int64_t from = m_handEnd - m_handLen - 1;
  // The search may find the packet in hand itself, or empty ones: go on before them.
  for (int guard = 0; guard < 64; ++guard) {
    if (from < 0) return false;
    if (!m_source->setPosition(from) || !m_source->pesStartBefore(m_streams.videoId)) return false;
    int64_t match = m_source->position();
    const uint8_t* payload = nullptr;
    PacketInfo info;
    if (!m_source->nextPacket(payload, info, true)) return false;
    int64_t end = m_source->position();
    if (end >= m_handEnd || info.streamId != m_streams.videoId || info.payloadLength == 0) {
      from = match - 1;
      continue;
    }
    takeInHand(payload, info.payloadLength, end, info.payloadLength);
    m_readerPos = end;
    // Raw times read backward are off the time line; a packet read on it before keeps its own.
    recallTimes(end, m_handPts, m_handScr);
    return true;
  }
  return false;
}

int VideoByteCursor::readByteBackward() {
  uint32_t at = m_handOffset.load(kRelaxed);
  if (!m_hasHand || at == 0) {
    if (!loadPreviousPacket()) return -1;
    at = m_handLen;
  }
  m_handOffset.store(at - 1, kRelaxed);
  return m_hand[at - 1];
}

VideoByteCursor::Scan VideoByteCursor::skipPastStartCode(int64_t maxBytes) {
  StartCodeFinder finder;
  while (maxBytes > 0) {
    uint32_t at = m_handOffset.load(kRelaxed);
    if (!m_hasHand || at >= m_handLen) {
      if (!fetchVideoPacket()) {
        m_endOfData = true;
        return Scan::DataEnded;
      }
      at = 0;
    }
    const auto n = static_cast<uint32_t>(std::min<int64_t>(m_handLen - at, maxBytes));
    const ptrdiff_t found = finder.find(m_hand.data() + at, n);
    if (found != StartCodeFinder::kNone) {
      m_handOffset.store(static_cast<uint32_t>(at + found + 3), kRelaxed);
      return Scan::Found;
    }
    m_handOffset.store(at + n, kRelaxed);
    maxBytes -= n;
  }
  return Scan::LimitReached;
}

bool VideoByteCursor::stepBackToStartCode(uint8_t code) {
  // The first bytes after the part of the data searched so far, so that a
  // code running into them is found: at most three, as a code has four.
  std::array<uint8_t, 3> after{};
  size_t afterCount = 0;
  for (;;) {
    uint32_t at = m_handOffset.load(kRelaxed);
    if (!m_hasHand || at == 0) {
      if (!loadPreviousPacket()) return false;
      at = m_handLen;
    }
    const uint8_t* hand = m_hand.data();
    // A code that begins in the last three bytes before at runs into the
    // bytes after; it lies behind every code wholly before at.
    std::array<uint8_t, 6> edge{};
    const size_t tail = std::min<size_t>(3, at);
    std::copy_n(hand + at - tail, tail, edge.begin());
    std::copy_n(after.begin(), afterCount, edge.begin() + tail);
    const size_t edgeBytes = tail + afterCount;
    size_t found = findLastStartCode(edge.data(), edgeBytes, code);
    if (found < edgeBytes) {
      m_handOffset.store(static_cast<uint32_t>(at - tail + found), kRelaxed);
      return true;
    }
    found = findLastStartCode(hand, at, code);
    if (found < at) {
      m_handOffset.store(static_cast<uint32_t>(found), kRelaxed);
      return true;
    }
    const size_t head = std::min<size_t>(3, at);
    std::array<uint8_t, 6> joined{};
    std::copy_n(hand, head, joined.begin());
    std::copy_n(after.begin(), afterCount, joined.begin() + head);
    afterCount = std::min<size_t>(3, head + afterCount);
    std::copy_n(joined.begin(), afterCount, after.begin());
    m_handOffset.store(0, kRelaxed);
  }
}

int64_t VideoByteCursor::bytePosition() const {
  if (!m_hasHand) return m_readerPos < 0 ? 0 : m_readerPos;
  return m_handEnd - m_handLen + m_handOffset.load(kRelaxed);
}

int64_t VideoByteCursor::tell() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return bytePosition();
}

bool VideoByteCursor::moveToByte(int64_t pos) {
  // Nothing in hand and the reader already there: the next read goes on from it.
  if (!m_hasHand && pos == m_readerPos) return true;
  if (m_hasHand && pos >= m_handEnd - m_handLen && pos <= m_handEnd) {
    m_handOffset.store(static_cast<uint32_t>(pos - (m_handEnd - m_handLen)), kRelaxed);
    return true;
  }
  return seek(pos, false);
}

bool VideoByteCursor::seek(int64_t pos, bool newTimeline) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  forgetHand();
  m_window.reset();
  if (!m_source) return false;
  int64_t packStart = m_source->packStartBefore(pos);
  m_source->setPosition(packStart);
  m_readerPos = packStart;
  if (newTimeline) {
    m_source->resetTimeline();
    m_timelineEnd = packStart;
    m_recent.fill(TimedPacket{});
  }
  const uint8_t* payload = nullptr;
  PacketInfo info;
  for (;;) {
    int64_t before = m_source->position();
    if (before < 0 || (before > pos && newTimeline)) break;
    const bool onTimeline = newTimeline && !m_preparingRange;
    if (!m_source->nextPacket(payload, info, !onTimeline)) break;
    int64_t end = m_source->position();
    m_readerPos = end;
    if (onTimeline) m_timelineEnd = end;
    if (info.streamId != m_streams.videoId || info.payloadLength == 0) continue;
    int64_t payloadStart = end - info.payloadLength;
    // Internal moves also take the first video byte after pos (pos lying in
    // a header or another stream's packet).
    if ((pos >= payloadStart || !newTimeline) && pos < end) {
      takeInHand(payload, info.payloadLength, end,
                 static_cast<uint32_t>(std::max<int64_t>(0, pos - payloadStart)));
      takeHandTimes(info, onTimeline);
      m_hasHand = true;
      return true;
    }
  }
  return false;
}

void VideoByteCursor::restartWindow() {
  if (m_hasHand) {
    const uint32_t at = m_handOffset.load(kRelaxed);
    m_window.restart(m_hand.data() + at, m_handLen - at);
    m_handOffset.store(m_handLen, kRelaxed);
  } else {
    m_window.reset();
  }
}

void VideoByteCursor::resyncAfterPicture() {
  if (m_window.exhausted() || !m_hasHand) return;
  size_t unread = m_window.unreadBytes();
  m_window.reset();
  if (unread <= m_handLen) {
    m_handOffset.store(static_cast<uint32_t>(m_handLen - unread), kRelaxed);
    return;
  }
  // The unread bytes reach back into the packet before.
  size_t back = unread - m_handLen;
  m_handOffset.store(0, kRelaxed);
  for (size_t i = 0; i < back; ++i)
    if (readByteBackward() < 0) break;
}

int64_t VideoByteCursor::windowPosition() const {
  if (!m_hasHand) return bytePosition();
  return m_handEnd - static_cast<int64_t>(m_window.unreadBytes());
}

bool VideoByteCursor::takePictureTimes(int64_t& pts27MHz, int64_t& packetTime27MHz) {
  pts27MHz = packetTime27MHz = 0;
  // One time stamp serves one picture, and only a picture that starts in
  // the packet that carries it.
  if (!m_hasHand ||
      static_cast<int64_t>(m_handLen) - static_cast<int64_t>(m_window.unreadBytes()) < 5)
    return false;
  pts27MHz = m_handPts;
  packetTime27MHz = m_handScr;
  if (pts27MHz) markPtsTaken();
  m_handPts = 0;
  return true;
}

}  // namespace brivane::video
