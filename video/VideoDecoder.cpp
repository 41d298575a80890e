// CVideoDecoder: packet feeding, byte-level search, random access, display order, output frames and timestamps.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "video/VideoDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/UserMessages.h"
#include "video/Diagnostics.h"
#include "video/FrameCopy.h"

namespace brivane {

using namespace video;

namespace {

constexpr double kFrameRates[16] = {0, 23.976023976, 24, 25, 29.97002997, 30, 50, 59.94005994, 60,
                                    0, 0,            0,  0,  0,          0,  0};
constexpr double kPelAspect[16] = {0.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                   0.9375, 0.9815, 1.0255, 1.0695, 1.125,  1.1575, 1.2015, 1.0};

// Every picture, or only anchors, with field pairs counted as one picture.
constexpr Search kAnyPicture = Search::AnyType | Search::PairFields | Search::ReadExtension;
constexpr Search kAnchorBefore =
    Search::I | Search::P | Search::Backward | Search::PairFields | Search::ReadExtension;

// B and D pictures are shown as soon as they are decoded; anchors wait for the next anchor.
bool shownAtOnce(int codingType) { return codingType == kPictureB || codingType == kPictureD; }

Search typeBit(int codingType) {
  switch (codingType) {
    case kPictureI:
      return Search::I;
    case kPictureB:
      return Search::B;
    case kPictureP:
      return Search::P;
    case kPictureD:
      // D pictures need no reference, as I pictures; they never share a
      // sequence with the other types.
      return Search::I;
    default:
      return Search{};
  }
}

}  // namespace

CVideoDecoder::CVideoDecoder() {
  m_syntax.bits().setSource(this);
  m_syntax.onPictureHeader = [this](const PictureHeader& pic, bool second) { onPictureHeader(pic, second); };
}

CVideoDecoder::~CVideoDecoder() { stop(); }

// ---------------------------------------------------------------------------
// Packets and bytes

void CVideoDecoder::forgetHand() {
  m_hasHand = false;
  m_handLen = m_handOffset = 0;
  m_handPts = m_handScr = 0;
}

void CVideoDecoder::rememberTimes(int64_t end, int64_t pts, int64_t scr) {
  m_recent[m_recentNext] = TimedPacket{end, pts, scr, false};
  m_recentNext = (m_recentNext + 1) % m_recent.size();
}

bool CVideoDecoder::recallTimes(int64_t end, int64_t& pts, int64_t& scr) const {
  for (const TimedPacket& p : m_recent) {
    if (p.end != end) continue;
    pts = p.ptsTaken ? 0 : p.pts27MHz;
    scr = p.scr27MHz;
    return true;
  }
  pts = scr = 0;
  return false;
}

void CVideoDecoder::takeHandTimes(const PacketInfo& info, bool onTimeline) {
  if (!onTimeline) {
    recallTimes(m_handEnd, m_handPts, m_handScr);
    return;
  }
  m_handPts = info.pts;
  m_handScr = info.scr;
  rememberTimes(m_handEnd, m_handPts, m_handScr);
}

void CVideoDecoder::markPtsTaken() {
  for (TimedPacket& p : m_recent)
    if (p.end == m_handEnd) p.ptsTaken = true;
}

void CVideoDecoder::routeSubpicture(int64_t position, const uint8_t* payload,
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

void CVideoDecoder::routeHeldSubpictures(int64_t before, int64_t rawZero27MHz) {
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

bool CVideoDecoder::fetchVideoPacket() {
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
    if (m_subId >= 0 && info.streamId == static_cast<uint32_t>(m_subId) &&
        info.subStreamId == static_cast<uint32_t>(m_subSubId)) {
      routeSubpicture(start, payload, info, onTimeline);
      continue;
    }
    if (info.streamId != m_videoId || info.payloadLength == 0) continue;
    m_hand.assign(payload, payload + info.payloadLength);
    m_handLen = info.payloadLength;
    m_handOffset = 0;
    m_handEnd = at;
    m_readerPos = m_handEnd;
    takeHandTimes(info, onTimeline);
    m_hasHand = true;
    return true;
  }
}

bool CVideoDecoder::nextChunk(const uint8_t*& data, size_t& size) {
  if (!fetchVideoPacket()) {
    m_endOfData = true;
    return false;
  }
  m_endOfData = false;
  // The window takes the whole payload: the packet counts as consumed.
  m_handOffset = m_handLen;
  data = m_hand.data();
  size = m_handLen;
  return true;
}

bool CVideoDecoder::loadPreviousPacket() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_hasHand || !m_source) return false;
  // The search moves the reader; the next forward read must go back first.
  m_readerPos = -1;
  int64_t from = m_handEnd - m_handLen - 1;
  // The search may find the packet in hand itself, or empty ones: go on before them.
  for (int guard = 0; guard < 64; ++guard) {
    if (from < 0) return false;
    if (!m_source->setPosition(from) || !m_source->pesStartBefore(m_videoId)) return false;
    int64_t match = m_source->position();
    const uint8_t* payload = nullptr;
    PacketInfo info;
    if (!m_source->nextPacket(payload, info, true)) return false;
    int64_t end = m_source->position();
    if (end >= m_handEnd || info.streamId != m_videoId || info.payloadLength == 0) {
      from = match - 1;
      continue;
    }
    m_hand.assign(payload, payload + info.payloadLength);
    m_handLen = info.payloadLength;
    m_handOffset = m_handLen;
    m_handEnd = end;
    m_readerPos = end;
    // Raw times read backward are off the time line; a packet read on it before keeps its own.
    recallTimes(end, m_handPts, m_handScr);
    return true;
  }
  return false;
}

int CVideoDecoder::readByte() {
  if (!m_hasHand || m_handOffset >= m_handLen) {
    if (!fetchVideoPacket()) {
      m_endOfData = true;
      return -1;
    }
  }
  return m_hand[m_handOffset++];
}

bool CVideoDecoder::stepBackByte() {
  if (m_hasHand && m_handOffset > 0) {
    --m_handOffset;
    return true;
  }
  if (!loadPreviousPacket()) return false;
  --m_handOffset;
  return true;
}

int64_t CVideoDecoder::bytePosition() const {
  if (!m_hasHand) return m_readerPos < 0 ? 0 : m_readerPos;
  return m_handEnd - m_handLen + m_handOffset;
}

bool CVideoDecoder::moveToByte(int64_t pos) {
  // Nothing in hand and the reader already there: the next read goes on from it.
  if (!m_hasHand && pos == m_readerPos) return true;
  if (m_hasHand && pos >= m_handEnd - m_handLen && pos <= m_handEnd) {
    m_handOffset = static_cast<uint32_t>(pos - (m_handEnd - m_handLen));
    return true;
  }
  return seekLocked(pos, false);
}

bool CVideoDecoder::seekLocked(int64_t pos, bool newTimeline) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  forgetHand();
  m_syntax.bits().reset();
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
    if (info.streamId != m_videoId || info.payloadLength == 0) continue;
    int64_t payloadStart = end - info.payloadLength;
    // Internal moves also take the first video byte after pos (pos lying in
    // a header or another stream's packet).
    if ((pos >= payloadStart || !newTimeline) && pos < end) {
      m_hand.assign(payload, payload + info.payloadLength);
      m_handLen = info.payloadLength;
      m_handOffset = static_cast<uint32_t>(std::max<int64_t>(0, pos - payloadStart));
      m_handEnd = end;
      takeHandTimes(info, onTimeline);
      m_hasHand = true;
      return true;
    }
  }
  return false;
}

bool CVideoDecoder::seekPosition(int64_t pos) {
  m_hasHeldAnchor = false;
  return seekLocked(pos, true);
}

int64_t CVideoDecoder::tell() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return bytePosition();
}

void CVideoDecoder::restartWindow() {
  if (m_hasHand) {
    m_syntax.bits().restart(m_hand.data() + m_handOffset, m_handLen - m_handOffset);
    m_handOffset = m_handLen;
  } else {
    m_syntax.bits().reset();
  }
}

void CVideoDecoder::resyncAfterPicture() {
  BitReader& bits = m_syntax.bits();
  if (bits.exhausted() || !m_hasHand) return;
  size_t unread = bits.unreadBytes();
  bits.reset();
  if (unread <= m_handLen) {
    m_handOffset = static_cast<uint32_t>(m_handLen - unread);
    return;
  }
  // The unread bytes reach back into the packet before.
  size_t back = unread - m_handLen;
  m_handOffset = 0;
  for (size_t i = 0; i < back; ++i)
    if (!stepBackByte()) break;
}

// ---------------------------------------------------------------------------
// Picture search

bool CVideoDecoder::parsePictureAt(int64_t pos, bool readExtension, int& temporalReference, int& type,
                                   int& structure) {
  // From the byte after the start code.
  if (!moveToByte(pos + 4)) return false;
  int b0 = readByte();
  int b1 = readByte();
  if (b0 < 0 || b1 < 0) return false;
  temporalReference = (b0 << 2) | (b1 >> 6);
  type = (b1 >> 3) & 7;
  structure = kFramePicture;
  if (!readExtension) return true;
  if (readByte() < 0 || readByte() < 0) return false;
  uint32_t window = 0xFFFFFFFF;
  for (int guard = 0; guard < 1 << 16; ++guard) {
    int c = readByte();
    if (c < 0) return false;
    window = (window << 8) | static_cast<uint32_t>(c);
    if ((window & 0xFFFFFF00) == 0x00000100) {
      if ((window & 0xFF) == 0xB5) {
        int e0 = readByte();
        readByte();
        int e2 = readByte();
        if (e0 >= 0 && (e0 >> 4) == 8 && e2 >= 0) structure = e2 & 3;
      }
      if (structure == 0) structure = kFramePicture;
      return true;
    }
  }
  return true;
}

bool CVideoDecoder::findPicture(Search what, int& foundTypeOut) {
  const bool backward = has(what, Search::Backward);
  const bool pair = has(what, Search::PairFields);
  const bool extension = has(what, Search::ReadExtension);
  struct Field {
    bool held = false;
    int64_t pos = 0;
    int tref = 0;
    int type = 0;
  } first;
  int64_t from = bytePosition();
  for (;;) {
    // Locate the next picture start code in the scan direction.
    int64_t codePos = -1;
    if (!moveToByte(from)) return false;
    if (backward) {
      uint32_t window = 0xFFFFFFFF;
      while (stepBackByte()) {
        window = (window >> 8) | (static_cast<uint32_t>(m_hand[m_handOffset]) << 24);
        if (window == 0x00000100) {
          codePos = bytePosition();
          break;
        }
      }
    } else {
      uint32_t window = 0xFFFFFFFF;
      for (;;) {
        int c = readByte();
        if (c < 0) break;
        window = (window << 8) | static_cast<uint32_t>(c);
        if (window == 0x00000100) {
          codePos = bytePosition() - 4;
          break;
        }
      }
    }
    if (codePos < 0) return false;
    int tref = 0, type = 0, structure = kFramePicture;
    if (!parsePictureAt(codePos, extension, tref, type, structure)) return false;
    from = backward ? codePos : codePos + 4;

    int foundType = 0;
    int64_t foundPos = codePos;
    if (structure == kFramePicture || !pair) {
      first.held = false;
      foundType = type;
    } else if (!first.held) {
      first = Field{true, codePos, tref, type};
      continue;
    } else if (first.tref == tref) {
      // The two fields of one frame: the frame starts at the earlier one and
      // takes its type.
      first.held = false;
      if (backward) {
        foundType = type;
        foundPos = codePos;
      } else {
        foundType = first.type;
        foundPos = first.pos;
      }
    } else {
      first = Field{true, codePos, tref, type};
      continue;
    }
    if (has(what, typeBit(foundType))) {
      if (!moveToByte(foundPos)) return false;
      foundTypeOut = foundType;
      return true;
    }
  }
}

// ---------------------------------------------------------------------------
// Decoding pictures

void CVideoDecoder::onPictureHeader(const PictureHeader& pic, bool secondField) {
  int64_t pts = 0, packetTime = 0;
  // One time stamp serves one picture, and only a picture that starts in
  // the packet that carries it.
  if (m_hasHand && static_cast<int64_t>(m_handLen) - static_cast<int64_t>(m_syntax.bits().unreadBytes()) >= 5) {
    pts = m_handPts;
    packetTime = m_handScr;
    if (pts) markPtsTaken();
    m_handPts = 0;
  }
  m_info.progressiveFrame = pic.progressiveFrame ? 1 : 0;
  if (secondField) return;
  PictureInfo info;
  info.pts27MHz = pts;
  info.packetTime27MHz = packetTime;
  info.codingType = pic.codingType;
  info.progressiveFrame = pic.progressiveFrame;
  info.repeatFirstField = pic.repeatFirstField;
  info.structure = pic.structure;
  // Field pictures leave top_field_first 0: their order is which field comes first.
  info.topFieldFirst = pic.structure == kFramePicture ? pic.topFieldFirst : pic.structure == kTopField;
  if (pic.codingType == kPictureI || pic.codingType == kPictureP) {
    m_previousAnchor = m_lastAnchor;
    m_lastAnchor = info;
    m_lastDecoded = info;
    m_previousAnchorShown = m_lastShownAnchor;
    m_lastShownAnchor = false;
  } else {
    m_lastDecoded = info;
  }
  if (m_directWanted)
    m_syntax.setBTarget(
        shownAtOnce(info.codingType) && wholeFrame(outputFor(info)) ? &m_directPlanes : nullptr);
}

Priming CVideoDecoder::decodePicture(Decode how) {
  Priming result = Priming::Complete;
  if (!has(how, Decode::NoSearch)) {
    int type = 0;
    if (findPicture(kAnyPicture, type)) {
      int64_t pos = bytePosition();
      auto primeAnchor = [&](int64_t before, int64_t& found) {
        if (!moveToByte(before)) return false;
        if (!findPicture(kAnchorBefore)) return false;
        found = bytePosition();
        return true;
      };
      int64_t nearer = 0, farther = 0;
      if (type == kPictureI && has(how, Decode::PrimeBeforeI)) {
        // The anchor before an I picture serves the B pictures after it; at
        // the start of the data there is none, which costs the I nothing.
        if (primeAnchor(pos, nearer)) decodePicture(Decode::Primed);
      } else if (type == kPictureP) {
        if (!primeAnchor(pos, nearer) || decodePicture(Decode::Primed) != Priming::Complete)
          result = Priming::MissingReference;
      } else if (type == kPictureB) {
        if (!primeAnchor(pos, nearer) || !primeAnchor(nearer, farther)) {
          result = Priming::MissingReference;
        } else {
          if (decodePicture(Decode::Primed) != Priming::Complete)
            result = Priming::MissingReference;
          if (!moveToByte(nearer)) {
            result = Priming::MissingReference;
          } else {
            decodePicture(Decode::NoSearch);
          }
        }
      }
      moveToByte(pos);
    }
  }
  const bool windowRunsOn = has(how, Decode::WindowRunsOn);
  if (!windowRunsOn) restartWindow();
  m_lastPicturePos = bytePosition();
  if (windowRunsOn) {
    int64_t unread = static_cast<int64_t>(m_syntax.bits().unreadBytes());
    if (m_hasHand) m_lastPicturePos = m_handEnd - unread;
  }
  m_pictureDecoded = false;
  if (m_syntax.nextPictureHeader() != VideoSyntax::Header::Picture) {
    m_endOfData = true;
    return result;
  }
  int type = m_syntax.picture().codingType;
  m_pictureDecoded = true;
  holdAnchorAcrossSizeChange();
  if (m_syntax.decodePicture()) {
    m_sliceFaults += static_cast<uint64_t>(m_syntax.sliceFaults());
    if (type == kPictureB && m_syntax.missingReference()) result = Priming::MissingReference;
  }
  if (!windowRunsOn) resyncAfterPicture();
  return result;
}

void CVideoDecoder::holdAnchorAcrossSizeChange() {
  const SequenceHeader& seq = m_syntax.sequence();
  const PictureStore& newest = m_syntax.store(VideoSyntax::kBackward);
  if (seq.codedWidth() == newest.width() && seq.codedHeight() == newest.height()) return;
  if (!m_syntax.valid(VideoSyntax::kBackward)) return;
  // The stores take the new size before this picture is decoded; the
  // newest anchor of the old size would be lost unshown. An anchor header
  // has already made it the previous anchor.
  const int type = m_syntax.picture().codingType;
  const bool anchor = type == kPictureI || type == kPictureP;
  if (anchor ? m_previousAnchorShown : m_lastShownAnchor) return;
  if (!m_heldAnchor.resize(newest.width(), newest.height())) return;
  std::memcpy(m_heldAnchor.data(), newest.data(), newest.sizeBytes());
  m_heldAnchorInfo = anchor ? m_previousAnchor : m_lastAnchor;
  m_hasHeldAnchor = true;
  if (!anchor) m_lastShownAnchor = true;
}

bool CVideoDecoder::decodeNext(Step how) {
  const bool keyOnly = has(how, Step::KeyOnly);
  const Search wanted =
      (keyOnly ? Search::I : Search::AnyType) | Search::PairFields | Search::ReadExtension;
  // Priming skipped for key pictures: an I picture needs no reference.
  const Decode primed = keyOnly ? Decode::PrimeBeforeI | Decode::NoSearch : Decode::PrimeBeforeI;
  auto decodeRetrying = [&] {
    Priming r = decodePicture(primed);
    while (r == Priming::MissingReference && !m_endOfData && !has(how, Step::NoRetry))
      r = decodePicture(Decode::PrimeBeforeI);
  };
  m_endOfData = false;
  if (has(how, Step::Forward)) {
    if (m_sequential && !keyOnly) {
      // Sequential playback lets the window read on from where the last
      // picture ended, so the sequence and group headers in between are parsed.
      decodePicture(Decode::NoSearch);
    } else {
      if (!findPicture(wanted)) return false;
      if (m_sequential) {
        decodePicture(Decode::NoSearch);
      } else {
        m_sequential = true;
        decodeRetrying();
      }
    }
  } else {
    // Two backward scans: the picture in hand, then the one before it.
    if (!findPicture(wanted | Search::Backward)) return false;
    if (!findPicture(wanted | Search::Backward)) return false;
    m_sequential = false;
    m_syntax.invalidateReferences();
    m_hasHeldAnchor = false;
    decodeRetrying();
  }
  bool decoded = m_pictureDecoded;
  if (keyOnly) {
    // Move on past the picture shown: to the next anchor, one byte into it,
    // then to the next picture start of any type.
    if (findPicture(Search::I | Search::P | Search::PairFields | Search::ReadExtension)) {
      moveToByte(bytePosition() + 1);
      findPicture(kAnyPicture);
    }
    m_sequential = false;
  }
  return decoded;
}

bool CVideoDecoder::displayPicture(Display& d) {
  if (m_hasHeldAnchor) {
    // The last picture of the sequence before a size change comes first.
    m_hasHeldAnchor = false;
    d.store = &m_heldAnchor;
    d.info = m_heldAnchorInfo;
    return true;
  }
  if (shownAtOnce(m_lastDecoded.codingType) && m_syntax.decodedIntoBTarget()) {
    // Already in the frame getFrame hands out; nothing to show elsewhere.
    if (!m_directWanted || !m_syntax.bTargetValid()) return false;
    d.store = nullptr;
    d.info = m_lastDecoded;
    return true;
  }
  if (shownAtOnce(m_lastDecoded.codingType)) {
    if (!m_syntax.valid(VideoSyntax::kAuxiliary)) return false;
    d.store = &m_syntax.store(VideoSyntax::kAuxiliary);
    d.info = m_lastDecoded;
    return true;
  }
  if (!m_syntax.valid(VideoSyntax::kForward)) return false;
  d.store = &m_syntax.store(VideoSyntax::kForward);
  d.info = m_previousAnchor;
  return true;
}

bool CVideoDecoder::decodeDisplayable(Step how, Display& d) {
  const bool forward = has(how, Step::Forward);
  // At the start of the data the first anchor has nothing before it to
  // show, and B pictures of an open group have no forward reference: go on
  // until a picture is ready for display.
  for (int guard = 0; guard < 1000; ++guard) {
    if (!decodeNext(how)) break;
    if (has(how, Step::KeyOnly) && m_lastDecoded.codingType != kPictureD) {
      // A key step shows the I picture it decoded.
      if (!m_syntax.valid(VideoSyntax::kBackward)) return false;
      d.store = &m_syntax.store(VideoSyntax::kBackward);
      d.info = m_lastAnchor;
      return true;
    }
    if (displayPicture(d)) return true;
    // Backward steps do not wander further back.
    if (m_endOfData || !forward) return false;
  }
  // The end of the data still owes the newest anchor.
  if (forward && !m_lastShownAnchor && m_syntax.valid(VideoSyntax::kBackward)) {
    m_lastShownAnchor = true;
    d.store = &m_syntax.store(VideoSyntax::kBackward);
    d.info = m_lastAnchor;
    return true;
  }
  return false;
}

bool CVideoDecoder::step(Step how, const PictureStore*& picture) {
  picture = nullptr;
  Display d;
  if (!decodeDisplayable(how, d)) return false;
  // Keep a copy: a backward step that finds nothing earlier shows it again,
  // though its decoding attempt has overwritten the stores.
  if (m_shown.resize(d.store->width(), d.store->height()))
    std::memcpy(m_shown.data(), d.store->data(), d.store->sizeBytes());
  picture = &m_shown;
  m_displayed = d.info;
  m_hasShown = true;
  return true;
}

bool CVideoDecoder::stepForward(const PictureStore*& p) { return step(Step::Forward, p); }
bool CVideoDecoder::stepKeyForward(const PictureStore*& p) {
  return step(Step::Forward | Step::KeyOnly, p);
}

bool CVideoDecoder::stepBackFrom(Step how, const PictureStore*& p) {
  int64_t here = bytePosition();
  if (step(how, p)) return true;
  // Nothing before the first picture: stay and show it again.
  moveToByte(here);
  m_sequential = false;
  p = m_hasShown ? &m_shown : nullptr;
  return m_hasShown;
}

bool CVideoDecoder::stepBack(const PictureStore*& p) { return stepBackFrom(Step::Backward, p); }
bool CVideoDecoder::stepKeyBack(const PictureStore*& p) {
  return stepBackFrom(Step::Backward | Step::KeyOnly, p);
}

// ---------------------------------------------------------------------------
// Set-up

void CVideoDecoder::setTiming() {
  const SequenceHeader& seq = m_syntax.sequence();
  m_frameRate = kFrameRates[seq.frameRateCode & 15];
  if (m_frameRate <= 0) {
    // A reserved code would make the period infinite; 25 fps is the common case.
    diagnostic(DiagStream::Err, "frame_rate_code %d is reserved; assuming 25 frames per second\n",
               seq.frameRateCode);
    m_frameRate = 25.0;
  }
  m_framePeriod = 1.0 / m_frameRate;
  double outRate = kFrameRates[m_outputRateCode & 15];
  if (outRate <= 0) outRate = m_frameRate;
  m_outputPeriod = 1.0 / outRate;
  if (m_source && m_source->programStreamKind() == 1) {
    switch (seq.aspectRatioInformation) {
      case 2:
        m_displayRatio = 0.75;
        break;
      case 3:
        m_displayRatio = 0.5625;
        break;
      case 4:
        m_displayRatio = 0.45248868778280543;
        break;
      default:
        m_displayRatio = 1.0;
        break;
    }
  } else {
    int w = seq.codedWidth();
    m_displayRatio = w ? seq.codedHeight() * kPelAspect[seq.aspectRatioInformation & 15] / w : 1.0;
  }
}

void CVideoDecoder::detectFilm() {
  m_filmDetected = false;
  int64_t middle = m_source->length() / 2;
  seekLocked(middle, false);
  restartWindow();
  const SequenceHeader& seq = m_syntax.sequence();
  for (int i = 0; i < 10; ++i) {
    if (m_syntax.nextPictureHeader(true) != VideoSyntax::Header::Picture) break;
    const PictureHeader& pic = m_syntax.picture();
    if (pic.structure != kFramePicture || seq.frameRateCode != 4) break;
    if (pic.repeatFirstField) {
      m_filmDetected = true;
      break;
    }
  }
}

bool CVideoDecoder::init(const VideoDecoderParams& params) {
  stop();
  m_programDir = params.programDir;
  if (!m_fixedTransform) {
    if (!m_idct.loadAll(m_programDir)) return false;  // the host has told the user
  }
  m_videoId = params.videoStreamId;
  m_subId = params.subpictureStreamId;
  m_subSubId = params.subpictureSubStreamId;
  m_colours = params.subpictureColours;
  m_pair = params.source;
  if (params.elementaryStream) {
    m_source = std::make_unique<ElementaryStreamSource>();
  } else {
    m_source = std::make_unique<ProgramStreamSource>();
  }
  m_source->bind(m_pair);
  forgetHand();
  m_syntax = VideoSyntax{};
  m_syntax.bits().setSource(this);
  m_syntax.onPictureHeader = [this](const PictureHeader& pic, bool second) { onPictureHeader(pic, second); };
  m_sliceFaults = 0;
  m_hasShown = false;

  // The first sequence header, then the headers up to the first picture.
  seekLocked(0, true);
  m_source->resetTimeline();
  uint32_t window = 0xFFFFFFFF;
  bool found = false;
  for (;;) {
    int c = readByte();
    if (c < 0) break;
    window = (window << 8) | static_cast<uint32_t>(c);
    if (window == 0x000001B7) break;
    if (window == 0x000001B3) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  moveToByte(bytePosition() - 4);
  restartWindow();
  if (m_syntax.nextPictureHeader(true) != VideoSyntax::Header::Picture) return false;
  const SequenceHeader& seq = m_syntax.sequence();
  if (seq.chromaFormat != kChroma420) {
    const char* name = seq.chromaFormat == kChroma422 ? "4:2:2" : seq.chromaFormat == kChroma444 ? "4:4:4" : "reserved";
    platform::userMessages().warning(std::string("This movie's video uses ") + name +
                                     " chroma sampling; only 4:2:0 video (DVD, Video CD, SVCD) can be shown.");
    return false;
  }
  if (!m_syntax.sizeStores()) return false;
  if (auto* es = dynamic_cast<ElementaryStreamSource*>(m_source.get())) es->setKind(seq.mpeg2 ? 1 : 0);

  m_info = VideoInfo{};
  m_info.codedWidth = seq.codedWidth();
  m_info.codedHeight = seq.codedHeight();
  m_info.aspectRatioInformation = seq.aspectRatioInformation;
  m_info.progressiveSequence = seq.progressiveSequence;
  m_info.progressiveFrame = m_syntax.picture().progressiveFrame;
  m_info.bitRateValue = seq.bitRateValue;
  m_info.frameRateCode = seq.frameRateCode;

  detectFilm();
  m_outputRateCode = m_filmDetected ? 1 : seq.frameRateCode;
  m_info.outputFrameRateCode = m_outputRateCode;
  m_info.mpeg2 = static_cast<int32_t>(m_source->programStreamKind());
  setTiming();

  seekLocked(0, true);
  m_syntax.bits().reset();
  m_syntax.invalidateReferences();
  m_sequential = false;
  m_endOfData = false;
  m_lastDecoded = m_lastAnchor = m_previousAnchor = m_displayed = PictureInfo{};
  return true;
}

bool CVideoDecoder::start(const VideoStartParams& params) {
  if (m_frameA) m_frameA->release();
  if (m_frameB) m_frameB->release();
  m_frameA = m_frameB = nullptr;
  m_pending = false;
  m_sequential = false;
  m_pool = params.pool;
  if (m_fixedTransform) {
    m_syntax.setIdct(m_fixedTransform);
  } else {
    m_idct.selectByIndex(params.idctIndex);
    if (!m_idct.transformFunction()) return false;
    m_syntax.setIdct(m_idct.transformFunction());
    m_idct.begin();
    m_idctBegun = true;
  }
  m_empty = true;
  int code = m_syntax.sequence().frameRateCode;
  m_film = params.film && (code == 4 || code == 5);
  m_lastDecoded = m_lastAnchor = m_previousAnchor = m_displayed = PictureInfo{};
  m_clock = 0;
  m_rangeMode = false;
  m_endOfData = false;
  m_lastShownAnchor = m_previousAnchorShown = true;
  m_hasHeldAnchor = false;
  // Before any subpicture is converted, the range start's among them.
  if (m_subId >= 0 && m_colours) m_subpictures.loadPalette(m_colours);
  m_subpictures.setFrameSize(m_info.codedWidth, m_info.codedHeight);
  if (params.rangeDecoding) {
    m_preparingRange = true;
    m_heldSubpictures.clear();
    seekLocked(params.rangeStart, true);
    int64_t first = params.rangeStart;
    if (findPicture(kAnyPicture)) {
      first = bytePosition();
      // Decode what precedes the range's first picture, with its references,
      // so that the range starts with complete pictures. The backward step
      // counts the picture it stands in as the current one: stand inside the first.
      m_syntax.invalidateReferences();
      moveToByte(first + 4);
      decodeNext(Step::Backward | Step::NoRetry);
      m_lastAnchor.pts27MHz = m_lastAnchor.packetTime27MHz = 0;
      m_previousAnchor.pts27MHz = m_previousAnchor.packetTime27MHz = 0;
      m_handPts = 0;
    }
    m_preparingRange = false;
    if (seekLocked(first, true)) {
      // The subpictures met on the way go onto the range's time line: its
      // zero is the clock reference of the pack the seek read first.
      routeHeldSubpictures(m_handEnd, m_source->rawScr() - m_handScr);
    }
    m_heldSubpictures.clear();
    m_rangeMode = true;
    m_sequential = true;
    m_syntax.bits().reset();
    restartWindow();
    m_rangeEnd = params.rangeEnd > params.rangeStart ? params.rangeEnd : m_source->length();
    m_lastPicturePos = params.rangeStart;
  }
  return true;
}

void CVideoDecoder::stop() {
  if (m_frameA) m_frameA->release();
  if (m_frameB) m_frameB->release();
  m_frameA = m_frameB = nullptr;
  m_pending = false;
  if (m_subId >= 0) m_subpictures.clear();
  if (m_idctBegun) {
    m_idct.end();
    m_idctBegun = false;
  }
}

// ---------------------------------------------------------------------------
// Output frames

FrameBuffer* CVideoDecoder::takeFrame() {
  if (!m_pool) return nullptr;
  return m_pool->tryTake(std::chrono::milliseconds(2000));
}

void CVideoDecoder::copyPicture(const PictureStore& from, FrameBuffer& to, int field) {
  PlaneDescription dst = to.planes();
  PlaneSet src = from.planes();
  uint8_t* dstPlane[3] = {dst.y, dst.cb, dst.cr};
  int dstW[3] = {dst.width, dst.chromaWidth, dst.chromaWidth};
  int dstH[3] = {dst.height, dst.chromaHeight, dst.chromaHeight};
  for (int c = 0; c < 3; ++c) {
    if (!dstPlane[c]) continue;
    int w = std::min(dstW[c], c ? src.width / 2 : src.width);
    int h = std::min(dstH[c], c ? src.height / 2 : src.height);
    if (w <= 0 || h <= 0) continue;
    int first = field < 0 ? 0 : field;
    int stepLines = field < 0 ? 1 : 2;
    int rows = (h - first + stepLines - 1) / stepLines;
    video::copyRows(dstPlane[c] + static_cast<ptrdiff_t>(first) * dstW[c], static_cast<ptrdiff_t>(dstW[c]) * stepLines,
                    src.plane[c] + first * src.pitch[c], src.pitch[c] * stepLines, w, rows);
  }
}

CVideoDecoder::Output CVideoDecoder::outputFor(const PictureInfo& info) const {
  const bool tff = info.topFieldFirst;
  const bool rff = info.repeatFirstField;
  if (m_syntax.sequence().progressiveSequence) return Output::Progressive;
  if (!info.progressiveFrame && tff) return Output::Interlaced;
  if (!info.progressiveFrame || (!m_film && !tff && !rff)) return Output::BottomFirst;
  if (m_film) return Output::Film;
  if (tff && !rff) return Output::TopFirst;
  if (tff && rff) return Output::TopFirstRepeated;
  return Output::BottomFirstRepeated;
}

bool CVideoDecoder::getFrame(FrameBuffer*& frame) {
  frame = nullptr;
  if (m_rangeMode && m_lastPicturePos >= m_rangeEnd) return false;
  if (!m_frameA) m_frameA = takeFrame();
  if (!m_frameB) m_frameB = takeFrame();
  if (!m_frameA || !m_frameB) return false;
  if (m_pending) {
    frame = m_frameA;
    m_frameA = m_frameB;
    m_frameB = nullptr;
    m_pending = false;
    return true;
  }
  const int32_t periodTenthMs = static_cast<int32_t>(m_framePeriod * 10000);
  m_frameA->durationTenthMs = periodTenthMs;

  // B pictures shown whole are decoded straight into frame A when it has
  // the decoder's own layout.
  const PlaneDescription place = m_frameA->planes();
  m_directPlanes = video::PlaneSet{};
  m_directPlanes.plane[0] = place.y;
  m_directPlanes.plane[1] = place.cb;
  m_directPlanes.plane[2] = place.cr;
  m_directPlanes.pitch[0] = place.width;
  m_directPlanes.pitch[1] = m_directPlanes.pitch[2] = place.chromaWidth;
  m_directPlanes.width = place.width;
  m_directPlanes.height = place.height;
  m_directWanted = m_frameA->format() == kFormat420 && place.y && place.cb && place.cr;
  struct DirectOff {
    CVideoDecoder& self;
    ~DirectOff() {
      self.m_directWanted = false;
      self.m_syntax.setBTarget(nullptr);
    }
  } directOff{*this};

  Display d;
  if (m_rangeMode) {
    bool ok = false;
    for (int guard = 0; guard < 1000 && !ok; ++guard) {
      decodePicture(Decode::PrimeBeforeI | Decode::NoSearch | Decode::WindowRunsOn);
      if (!m_pictureDecoded) break;
      ok = displayPicture(d);
      if (m_lastPicturePos >= m_rangeEnd) break;
    }
    if (!ok && !m_lastShownAnchor && m_syntax.valid(VideoSyntax::kBackward)) {
      m_lastShownAnchor = true;
      d.store = &m_syntax.store(VideoSyntax::kBackward);
      d.info = m_lastAnchor;
      ok = true;
    }
    if (!ok) return false;
  } else if (!decodeDisplayable(Step::Forward, d)) {
    return false;
  }
  m_displayed = d.info;

  const int64_t period = static_cast<int64_t>(m_framePeriod * 27000000.0);
  const int64_t half = static_cast<int64_t>(static_cast<uint32_t>(period) >> 1);
  auto stamp = [&](int64_t adjust) {
    if (d.info.pts27MHz) m_clock = d.info.pts27MHz + adjust;
    return m_clock;
  };
  FrameBuffer& a = *m_frameA;
  FrameBuffer& b = *m_frameB;
  b.durationTenthMs = periodTenthMs;
  // A picture decoded into frame A (no store) is only ever shown whole.
  auto copy = [&](FrameBuffer& to, int field) {
    if (d.store) copyPicture(*d.store, to, field);
  };
  int64_t clockStep = period;
  switch (outputFor(d.info)) {
    case Output::Progressive:
      copy(a, -1);
      a.pts27MHz = stamp(0);
      a.structure = static_cast<int32_t>(FrameStructure::Progressive);
      break;
    case Output::Interlaced:
      copy(a, -1);
      a.pts27MHz = stamp(0);
      a.structure = static_cast<int32_t>(FrameStructure::Interlaced);
      m_empty = true;
      break;
    case Output::BottomFirst:
      // Bottom field first: this picture's top field waits for the next frame.
      copy(a, 1);
      if (m_empty) copy(a, 0);
      a.pts27MHz = stamp(-half);
      a.structure = static_cast<int32_t>(FrameStructure::Interlaced);
      copy(b, 0);
      m_empty = false;
      break;
    case Output::Film:
      copy(a, -1);
      a.pts27MHz = stamp(0);
      a.structure = static_cast<int32_t>(FrameStructure::Progressive);
      a.durationTenthMs = static_cast<int32_t>(m_framePeriod * 12500);
      clockStep = period + period / 4;
      m_empty = true;
      break;
    case Output::TopFirst:
      copy(a, -1);
      a.pts27MHz = stamp(0);
      a.structure = static_cast<int32_t>(FrameStructure::Interlaced);
      m_empty = true;
      break;
    case Output::TopFirstRepeated:
      copy(a, -1);
      a.pts27MHz = stamp(0);
      a.structure = static_cast<int32_t>(FrameStructure::Interlaced);
      copy(b, 0);
      b.structure = static_cast<int32_t>(FrameStructure::RepeatedTop);
      m_empty = false;
      break;
    case Output::BottomFirstRepeated:
      // Bottom field first, repeated: bottom (+ waiting top), then a whole frame.
      copy(a, 1);
      if (m_empty) copy(a, 0);
      a.pts27MHz = stamp(-half);
      a.structure = static_cast<int32_t>(FrameStructure::Interlaced);
      copy(b, -1);
      b.structure = static_cast<int32_t>(FrameStructure::Interlaced);
      m_clock += period;
      b.pts27MHz = m_clock;
      m_empty = true;
      m_pending = true;
      break;
  }
  m_clock += clockStep;

  if (m_subId >= 0) m_subpictures.draw(a, SubpictureDecoder::msFromPts(a.pts27MHz));
  frame = m_frameA;
  m_frameA = m_frameB;
  m_frameB = nullptr;
  return true;
}

}  // namespace brivane
