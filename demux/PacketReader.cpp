// SPDX-License-Identifier: GPL-2.0-or-later
// Program-stream demultiplexer: pack and PES parsing, time line, backward searches.
#include "demux/PacketReader.h"

#include <algorithm>
#include <cstring>

#include "demux/AudioHeader.h"
#include "demux/StartCode.h"
#include "platform/UserMessages.h"

namespace brivane {

namespace {

// A PES packet is at most 6 + 65535 bytes; everything a packet needs is laid
// out from the buffer's start, so this bounds every read into it.
constexpr size_t kBufferBytes = 65536 + 64;
constexpr uint32_t kBlockBytes = 2048;
constexpr uint8_t kPackStartCodeByte = 0xBA;

// The 33-bit time stamp layout shared by MPEG-1 SCRs and all PTS/DTS fields:
// 4 bits prefix, 3 bits, marker, 15 bits, marker, 15 bits, marker.
uint64_t timeStamp33(const uint8_t* p) {
  return (static_cast<uint64_t>((p[0] >> 1) & 0x07) << 30) | (static_cast<uint64_t>(p[1]) << 22) |
         (static_cast<uint64_t>(p[2] >> 1) << 15) | (static_cast<uint64_t>(p[3]) << 7) |
         static_cast<uint64_t>(p[4] >> 1);
}

bool isMediaStream(uint32_t id) { return id == 0xBD || (id >= 0xC0 && id <= 0xEF); }

}  // namespace

PacketReader::PacketReader() : m_buffer(kBufferBytes, 0) {}
PacketReader::~PacketReader() = default;

void PacketReader::bind(const StreamPair* pair) { m_pair = pair; }

uint32_t PacketReader::readRaw(void* dst, uint32_t count) {
  if (count == 0 || !m_pair || !m_pair->handle || !m_pair->module || !m_pair->module->read)
    return 0;
  try {
    uint32_t got = m_pair->module->read(m_pair->handle, dst, count);
    return std::min(got, count);
  } catch (const char* text) {
    // Modules report unreadable media (a scratched disc) this way; the user
    // sees why the movie ends here.
    platform::userMessages().warning(text ? text : "");
    return 0;
  }
}

bool PacketReader::readExact(uint8_t* dst, uint32_t count) { return readRaw(dst, count) == count; }

bool PacketReader::skipBytes(uint32_t count) {
  uint8_t* scratch = m_buffer.data() + 16;
  const uint32_t chunk = static_cast<uint32_t>(kBufferBytes - 16);
  while (count > 0) {
    uint32_t want = std::min(count, chunk);
    if (readRaw(scratch, want) != want) return false;
    count -= want;
  }
  return true;
}

bool PacketReader::seekRaw(int64_t positionBytes) const {
  if (positionBytes < 0 || !m_pair || !m_pair->handle || !m_pair->module || !m_pair->module->seek)
    return false;
  uint64_t p = static_cast<uint64_t>(positionBytes);
  return m_pair->module->seek(m_pair->handle, static_cast<uint32_t>(p & 0xFFFFFFFFu),
                              static_cast<uint32_t>(p >> 32)) == MISM_DONE;
}

bool PacketReader::setPosition(int64_t positionBytes) {
  m_packSinceSeek = false;
  return seekRaw(positionBytes);
}

int64_t PacketReader::position() const {
  if (!m_pair || !m_pair->handle || !m_pair->module || !m_pair->module->tell) return -1;
  uint64_t p = 0;
  if (m_pair->module->tell(m_pair->handle, &p) != MISM_DONE) return -1;
  return p > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(p);
}

int64_t PacketReader::length() const {
  if (!m_pair || !m_pair->handle || !m_pair->module || !m_pair->module->getLength) return 0;
  uint64_t n = m_pair->module->getLength(m_pair->handle);
  return n > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(n);
}

void PacketReader::resetTimeline() {
  m_firstPacket = true;
  m_timeOffset = 0;
  m_previousScr = 0;
  m_previousByteCount = 0;
  m_previousMuxRate = 0;
  m_trails = {};
}

int64_t PacketReader::currentScr() const {
  if (m_layer == SystemLayer::Mpeg2) return static_cast<int64_t>(m_scrBase * 300 + m_scrExtension);
  return static_cast<int64_t>(m_scrMpeg1 * 300);
}

// Reads on until the stream holds a pack start code, then leaves the stream
// at that pack. inHand are the bytes just read, so a pack that starts inside
// them is not missed. Reads in chunks and seeks back, since damaged stretches
// can be long.
bool PacketReader::resynchronise(const uint8_t* inHand, uint32_t inHandCount, bool damaged) {
  // Zero bytes before a pack are stuffing (Video CD sectors end with them),
  // not damage; any other byte passed over is.
  auto allZero = [](const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t c) { return c == 0; });
  };
  // Each chunk is searched behind the last three bytes of the one before, so
  // that a pack start code split between two reads is found whole.
  uint8_t* const chunk = m_buffer.data() + 16;
  uint32_t carry = std::min<uint32_t>(inHandCount, 3);
  if (carry) std::memmove(chunk - carry, inHand + inHandCount - carry, carry);
  for (;;) {
    const uint32_t got = readRaw(chunk, kBlockBytes);
    const uint8_t* span = chunk - carry;
    const size_t spanBytes = carry + got;
    if (got == 0) {
      if (damaged || !allZero(span, spanBytes)) ++m_damageCount;
      return false;
    }
    const size_t at = findStartCode(span, spanBytes, kPackStartCodeByte);
    if (at < spanBytes) {
      if (damaged || !allZero(span, at)) ++m_damageCount;
      const int64_t here = position();
      if (here < 0) return false;
      return seekRaw(here - static_cast<int64_t>(spanBytes - at));
    }
    carry = static_cast<uint32_t>(std::min<size_t>(spanBytes, 3));
    damaged = damaged || !allZero(span, spanBytes - carry);
    std::memmove(chunk - carry, span + spanBytes - carry, carry);
  }
}

void PacketReader::takePackFields(const uint8_t* h, SystemLayer layer) {
  m_layer = layer;
  if (layer == SystemLayer::Mpeg2) {
    m_scrBase = (static_cast<uint64_t>((h[0] >> 3) & 0x07) << 30) |
                (static_cast<uint64_t>(h[0] & 0x03) << 28) | (static_cast<uint64_t>(h[1]) << 20) |
                (static_cast<uint64_t>(h[2] >> 3) << 15) |
                (static_cast<uint64_t>(h[2] & 0x03) << 13) | (static_cast<uint64_t>(h[3]) << 5) |
                static_cast<uint64_t>(h[4] >> 3);
    m_scrExtension = (static_cast<uint64_t>(h[4] & 0x03) << 7) | (h[5] >> 1);
    m_muxRate =
        (static_cast<uint32_t>(h[6]) << 14) | (static_cast<uint32_t>(h[7]) << 6) | (h[8] >> 2);
  } else {
    m_scrMpeg1 = timeStamp33(h);
    m_muxRate = (static_cast<uint32_t>(h[5] & 0x7F) << 15) | (static_cast<uint32_t>(h[6]) << 7) |
                (h[7] >> 1);
  }
}

// The reads of a packet's bytes. Each adds the bytes that arrive to the byte
// counter, failed ones add nothing, and once the packet's length is known no
// read reaches past it.
class PacketReader::CountedReader {
 public:
  explicit CountedReader(PacketReader& reader) : m_reader(reader) {}

  // From here on at most count bytes more belong to the packet.
  void limitTo(uint32_t count) {
    m_limited = true;
    m_left = count;
  }
  // Bytes the limit leaves.
  uint32_t left() const { return m_left; }

  // Exactly count bytes, or false when they are not there or not the packet's.
  bool take(uint8_t* dst, uint32_t count) {
    if ((m_limited && count > m_left) || !m_reader.readExact(dst, count)) return false;
    counted(count);
    return true;
  }
  // What the module gives of count bytes: fewer only at the end of the data.
  uint32_t takeSome(uint8_t* dst, uint32_t count) {
    const uint32_t got = m_reader.readRaw(dst, count);
    counted(got);
    return got;
  }
  bool skip(uint32_t count) {
    if (!m_reader.skipBytes(count)) return false;
    counted(count);
    return true;
  }

 private:
  void counted(uint32_t count) {
    m_reader.m_byteCounter += count;
    if (m_limited) m_left -= count;
  }

  PacketReader& m_reader;
  bool m_limited = false;
  uint32_t m_left = 0;
};

// A pack header after its start code: its clock and mux rate become the ones
// in force. The byte counter restarts at the pack.
PacketReader::Step PacketReader::readPackHeader(PacketInfo& info) {
  info.packHeaderSeen = 1;
  m_packSinceSeek = true;
  CountedReader in(*this);
  uint8_t h[10];
  if (!in.take(h, 1)) return Step::Failed;
  if ((h[0] & 0xC0) == 0x40) {
    if (!in.take(h + 1, 9)) return Step::Failed;
    takePackFields(h, SystemLayer::Mpeg2);
    m_byteCounter = 5;
    return in.skip(h[9] & 0x07) ? Step::Next : Step::Failed;  // pack_stuffing_length
  }
  if ((h[0] & 0xF0) == 0x20) {
    if (!in.take(h + 1, 7)) return Step::Failed;
    takePackFields(h, SystemLayer::Mpeg1);
    m_byteCounter = 3;
    return Step::Next;
  }
  return resynchronise(nullptr, 0, true) ? Step::Next : Step::Failed;
}

// A packet whose payload is not used: its length, then skipped.
PacketReader::Step PacketReader::skipPacket(uint8_t* b) {
  CountedReader in(*this);
  if (!in.take(b + 4, 2)) return Step::Failed;
  if (!in.skip((static_cast<uint32_t>(b[4]) << 8) | b[5])) {
    ++m_damageCount;
    return Step::Failed;
  }
  return Step::Packet;
}

// An MPEG-2 PES packet of stream id: the header's time stamp, the payload
// after the header data, and for private stream 1 the sub-stream id and the
// audio sub-streams' own header taken off it.
PacketReader::Step PacketReader::readMpeg2Pes(uint8_t* b, uint32_t id, Payload& out) {
  CountedReader in(*this);
  if (!in.take(b + 4, 5)) return Step::Failed;
  const uint32_t len = (static_cast<uint32_t>(b[4]) << 8) | b[5];
  const bool hasPts = (b[7] & 0x80) != 0;
  const uint32_t headerLength = b[8];
  const uint32_t rest = len >= 3 ? len - 3 : 0;
  if (len < headerLength + 3 || (hasPts && headerLength < 5)) {
    // Lengths that do not fit the packet: skip what it claims and go on.
    ++m_damageCount;
    return in.skip(rest) ? Step::Next : Step::Failed;
  }
  const uint32_t got = in.takeSome(b + 9, rest);
  if (got < rest) {
    ++m_damageCount;  // the packet runs past the end of the file
    if (got < headerLength) return Step::Failed;
  }
  if (hasPts) m_pts = timeStamp33(b + 9);
  out.start = b + 9 + headerLength;
  out.length = std::min(rest, got) - headerLength;
  if (id != 0xBD) return Step::Packet;
  uint32_t removed = 1;
  if (out.length >= 1) {
    out.subStreamId = out.start[0];
    // Audio sub-streams carry a frame count and a first access unit
    // pointer in front of the frames; subpictures do not.
    if (out.subStreamId < 0x20 || out.subStreamId > 0x3F) removed = 4;
  }
  if (out.length < removed) {
    ++m_damageCount;
    m_pts = 0;
    return Step::Next;
  }
  out.start += removed;
  out.length -= removed;
  return Step::Packet;
}

// An MPEG-1 packet: stuffing, STD buffer fields and time stamps one byte
// after another within the packet's length, then the payload, read to the
// buffer's start.
PacketReader::Step PacketReader::readMpeg1Pes(uint8_t* b, Payload& out) {
  CountedReader in(*this);
  if (!in.take(b + 4, 2)) return Step::Failed;
  in.limitTo((static_cast<uint32_t>(b[4]) << 8) | b[5]);
  uint8_t h[10];
  bool ok = in.take(h, 1);
  while (ok && (h[0] & 0x80)) ok = in.take(h, 1);  // stuffing
  if (ok && (h[0] & 0xC0) == 0x40) {
    // Two-byte STD buffer fields; the byte after them goes on.
    ok = in.take(h + 1, 2);
    h[0] = h[2];
  }
  if (ok && (h[0] & 0xF0) == 0x20) {
    ok = in.take(h + 1, 4);
    if (ok) m_pts = timeStamp33(h);
  } else if (ok && (h[0] & 0xF0) == 0x30) {
    ok = in.take(h + 1, 9);  // the DTS is not used
    if (ok) m_pts = timeStamp33(h);
  }
  if (!ok) {
    // A header longer than the packet, or the end of the file.
    ++m_damageCount;
    m_pts = 0;
    return in.skip(in.left()) ? Step::Next : Step::Failed;
  }
  const uint32_t want = in.left();
  const uint32_t got = in.takeSome(b, want);
  if (got < want) {
    ++m_damageCount;
    if (got == 0) return Step::Failed;
  }
  out.start = b;
  out.length = got;
  return Step::Packet;
}

// The packet (or pack header) whose start code prefix is in b[0..2].
PacketReader::Step PacketReader::readAfterPrefix(uint8_t* b, const uint8_t*& payload,
                                                 PacketInfo& info) {
  CountedReader in(*this);
  if (!in.take(b + 3, 1)) return Step::Failed;
  const uint32_t id = b[3];
  if (id == 0xBA) return readPackHeader(info);
  if (id < 0xB9) {
    // 00 00 01 followed by a video start code value: we are inside a
    // payload, not at a packet boundary.
    return resynchronise(nullptr, 0, true) ? Step::Next : Step::Failed;
  }
  info.streamId = id;
  Payload packet{b, PacketInfo::kSkippedLength, 0};
  Step step = Step::Packet;
  if (id == 0xB9) {
    // The program end code carries no length; the next file of a join may
    // follow it directly.
  } else if (!isMediaStream(id)) {
    step = skipPacket(b);
  } else if (m_layer == SystemLayer::Mpeg2) {
    step = readMpeg2Pes(b, id, packet);
  } else {
    step = readMpeg1Pes(b, packet);
  }
  if (step != Step::Packet) return step;
  payload = packet.start;
  info.bytesSincePack = m_byteCounter;
  info.subStreamId = packet.subStreamId;
  info.scr = currentScr();
  info.muxRate = m_muxRate;
  info.pts = static_cast<int64_t>(m_pts * 300);
  info.payloadLength = packet.length;
  return Step::Packet;
}

bool PacketReader::nextPacket(const uint8_t*& payload, PacketInfo& info) {
  uint8_t* b = m_buffer.data();
  m_pts = 0;
  info = PacketInfo{};
  info.payloadLength = PacketInfo::kSkippedLength;
  payload = b;
  CountedReader in(*this);
  // Each pass takes the three bytes where a start code should begin; it ends
  // with a packet, or with the reader at the next place to look.
  while (in.take(b, 3)) {
    const Step step = isStartCodePrefix(b)
                          ? readAfterPrefix(b, payload, info)
                          : (resynchronise(b, 3, false) ? Step::Next : Step::Failed);
    if (step != Step::Next) return step == Step::Packet;
  }
  return false;
}

bool PacketReader::nextPacketContinuous(const uint8_t*& payload, PacketInfo& info) {
  if (!nextPacket(payload, info)) return false;
  // Packets between a seek and the next pack header carry the clock of
  // whatever was read before the seek, which would set time zero wrongly:
  // the time line starts at the first pack at or after the position.
  while (m_firstPacket && !m_packSinceSeek)
    if (!nextPacket(payload, info)) return false;
  if (m_firstPacket) {
    m_timeOffset = -info.scr;
    m_firstPacket = false;
  } else if (info.scr <= m_previousScr && info.packHeaderSeen) {
    // The clock restarted (a join). Continue from the previous pack plus the
    // time its bytes took at its mux rate; a rate of 0 says nothing about
    // that time, so the line then just continues without a step.
    int64_t byteTime = 0;
    if (m_previousMuxRate != 0) {
      // (bytes + 1) / (rate * 50 bytes/s) * 27 MHz, in integers.
      byteTime = static_cast<int64_t>((static_cast<uint64_t>(m_previousByteCount) + 1) * 540000u /
                                      m_previousMuxRate);
    }
    m_timeOffset += byteTime - info.scr + m_previousScr;
    // But a multiplexer sends the sound about half a second ahead of its
    // time, and the first file's sound ends soon after its last pack: going
    // on by the clock alone leaves that much silence at the join. Where the
    // sound can be followed across, it decides.
    int64_t aligned = 0;
    if (offsetAcrossJoin(payload, info, &aligned)) m_timeOffset = aligned;
  }
  m_previousScr = info.scr;
  m_previousByteCount = info.bytesSincePack;
  m_previousMuxRate = info.muxRate;
  const bool stamped = info.pts != 0;
  info.scr += m_timeOffset;
  if (stamped) info.pts += m_timeOffset;
  noteAudio(info, stamped);
  return true;
}

namespace {

// Streams whose frames the join alignment can count: MPEG audio and AC-3.
bool isAudioPacket(const PacketInfo& info) {
  if (info.payloadLength == PacketInfo::kSkippedLength) return false;
  if (info.streamId >= 0xC0 && info.streamId <= 0xDF) return true;
  return info.streamId == 0xBD && info.subStreamId >= 0x80 && info.subStreamId <= 0x87;
}

uint32_t audioKey(const PacketInfo& info) { return info.streamId << 8 | info.subStreamId; }

// A join is crossed within this much of the next file, or not at all: its
// first audio packet follows within a few packs.
constexpr int64_t kJoinReadAheadBytes = 256 * 1024;
// The sound is trusted to decide the join only this far from the clock.
constexpr int64_t kLargestJoinShiftTicks = 10 * 27000000LL;

// Sample frames and average length in bytes of the frames of the stream
// whose frame header starts at p; false when no header of a kind we decode
// starts there.
bool frameShape(const uint8_t* p, int64_t available, bool ac3, int* samples, int* rate,
                double* averageBytes) {
  AudioStreamInfo facts;
  if (ac3) {
    if (available < 7 || ac3FrameBytes(p[4]) == 0 ||
        !parseAudioHeader(AudioKind::Ac3, p, static_cast<int>(available), &facts))
      return false;
    *samples = kAc3FrameSamples;
  } else {
    if (available < 4 || p[0] != 0xFF || mpegFrameBytes(p[1], p[2]) == 0 ||
        !parseAudioHeader(AudioKind::Mpeg, p, static_cast<int>(available), &facts))
      return false;
    *samples = ((p[1] >> 1) & 3) == 3 ? 384 : kMpegFrameSamples;
  }
  if (facts.sampleRate <= 0 || facts.bitrate <= 0) return false;
  *rate = facts.sampleRate;
  // kbit/s x 1000 / 8 bytes a second, for the frame's share of a second.
  *averageBytes = static_cast<double>(*samples) * facts.bitrate * 125.0 / facts.sampleRate;
  return true;
}

}  // namespace

void PacketReader::noteAudio(const PacketInfo& info, bool stamped) {
  if (!isAudioPacket(info)) return;
  const uint32_t key = audioKey(info);
  AudioTrail* trail = nullptr;
  for (AudioTrail& t : m_trails) {
    if (t.key == key || (t.key == 0 && !trail)) trail = &t;
    if (t.key == key) break;
  }
  if (!trail) trail = &m_trails[key % m_trails.size()];  // more streams than kept: a guess
  if (trail->key != key) {
    if (!stamped) return;  // nothing to count from yet
    trail->key = key;
  }
  if (stamped) {
    trail->stampTicks = info.pts;
    trail->bytesSinceStamp = 0;
  }
  trail->bytesSinceStamp += info.payloadLength;
}

const PacketReader::AudioTrail* PacketReader::trailOf(uint32_t key) const {
  for (const AudioTrail& t : m_trails)
    if (t.key == key) return &t;
  return nullptr;
}

bool PacketReader::offsetFrom(const uint8_t* payload, const PacketInfo& info,
                              int64_t* offset) const {
  if (!isAudioPacket(info) || info.pts == 0) return false;
  const AudioTrail* trail = trailOf(audioKey(info));
  if (!trail) return false;
  // A file's first audio packet starts with a frame. The frames before the
  // join are taken to be like it: the stream's last stamp is that of the
  // first frame starting in its packet, after the tail of the frame before,
  // and the bytes from there to the join hold a whole number of frames.
  int samples = 0, rate = 0;
  double averageBytes = 0;
  if (!frameShape(payload, info.payloadLength, info.streamId == 0xBD, &samples, &rate,
                  &averageBytes))
    return false;
  const auto frames =
      static_cast<int64_t>(static_cast<double>(trail->bytesSinceStamp) / averageBytes);
  const int64_t end = trail->stampTicks + frames * samples * 27000000LL / rate;
  *offset = end - info.pts;
  return true;
}

bool PacketReader::offsetAcrossJoin(const uint8_t*& payload, const PacketInfo& current,
                                    int64_t* offset) {
  bool anyTrail = false;
  for (const AudioTrail& t : m_trails) anyTrail = anyTrail || t.key != 0;
  if (!anyTrail) return false;
  const int64_t provisional = m_timeOffset;
  auto plausible = [&](int64_t o) {
    return o - provisional <= kLargestJoinShiftTicks && provisional - o <= kLargestJoinShiftTicks;
  };
  if (offsetFrom(payload, current, offset)) return plausible(*offset);
  // Read on to the next file's first stamped audio packet, then come back
  // to where this packet ends, as if nothing had been read.
  const int64_t resume = position();
  if (resume < 0 || !seekRaw(resume)) return false;
  m_heldPayload.assign(payload, payload + std::min<size_t>(current.payloadLength, m_buffer.size()));
  const SystemLayer layer = m_layer;
  const uint32_t muxRate = m_muxRate, byteCounter = m_byteCounter;
  const uint64_t scrMpeg1 = m_scrMpeg1, scrBase = m_scrBase, scrExtension = m_scrExtension,
                 pts = m_pts;
  const bool packSinceSeek = m_packSinceSeek;
  const uint64_t damage = m_damageCount;
  const int64_t rawScr = current.scr;
  bool found = false;
  const uint8_t* p = nullptr;
  PacketInfo info;
  while (!found && nextPacket(p, info)) {
    // Another restart: this file had no sound of its own to go by.
    if (info.packHeaderSeen && info.scr < rawScr) break;
    if (offsetFrom(p, info, offset)) {
      found = true;
      break;
    }
    const int64_t at = position();
    if (at < 0 || at - resume > kJoinReadAheadBytes) break;
  }
  m_layer = layer;
  m_muxRate = muxRate;
  m_byteCounter = byteCounter;
  m_scrMpeg1 = scrMpeg1;
  m_scrBase = scrBase;
  m_scrExtension = scrExtension;
  m_pts = pts;
  m_packSinceSeek = packSinceSeek;
  m_damageCount = damage;
  payload = m_heldPayload.data();
  if (!seekRaw(resume)) {
    ++m_damageCount;  // the reading goes on from wherever the module is
    return false;
  }
  return found && plausible(*offset);
}

// ---- backward searches ----------------------------------------------------

bool PacketReader::loadBlock(int64_t positionBytes) {
  if (positionBytes < 0 || positionBytes >= m_blockLimit) return false;
  if (!m_block) m_block.reset(new uint8_t[kBlockBytes]);
  const int64_t start = positionBytes - positionBytes % kBlockBytes;
  m_blockPosition = start;
  m_blockFill = 0;
  m_blockIndex = static_cast<uint32_t>(positionBytes - start);
  if (!seekRaw(start)) return false;
  m_blockFill = readRaw(m_block.get(), kBlockBytes);
  return m_blockIndex < m_blockFill;
}

void PacketReader::freeBlock() {
  m_block.reset();
  m_blockPosition = -1;
  m_blockFill = 0;
  m_blockIndex = 0;
}

int PacketReader::byteAt(int64_t positionBytes) {
  if (m_blockPosition < 0 || positionBytes < m_blockPosition ||
      positionBytes >= m_blockPosition + kBlockBytes) {
    if (!loadBlock(positionBytes)) return -1;
  }
  int64_t i = positionBytes - m_blockPosition;
  return i < static_cast<int64_t>(m_blockFill) ? m_block[static_cast<size_t>(i)] : -1;
}

void PacketReader::copyBytes(int64_t positionBytes, uint8_t* dst, size_t count) {
  for (size_t k = 0; k < count;) {
    const int64_t p = positionBytes + static_cast<int64_t>(k);
    if (byteAt(p) < 0) {
      dst[k++] = 0xFF;
      continue;
    }
    const auto i = static_cast<size_t>(p - m_blockPosition);
    const size_t run = std::min<size_t>(count - k, m_blockFill - i);
    std::memcpy(dst + k, m_block.get() + i, run);
    k += run;
  }
}

int64_t PacketReader::findCodeBefore(int64_t from, uint8_t code) {
  from = std::min(from, m_blockLimit - 4);
  if (from < 0) return -1;
  // Block by block backwards, each searched together with the three bytes
  // after it (the first ones of the block searched before), so that a code
  // running into the next block is found; the first span ends with the
  // code that may begin at from.
  uint8_t span[kBlockBytes + 3];
  int64_t start = from - from % kBlockBytes;
  auto spanBytes = static_cast<size_t>(from + 4 - start);
  copyBytes(start, span, spanBytes);
  for (;;) {
    const size_t at = findLastStartCode(span, spanBytes, code);
    if (at < spanBytes) return start + static_cast<int64_t>(at);
    if (start == 0) return -1;
    std::memmove(span + kBlockBytes, span, 3);
    start -= kBlockBytes;
    copyBytes(start, span, kBlockBytes);
    spanBytes = kBlockBytes + 3;
  }
}

bool PacketReader::validPackAt(int64_t positionBytes) {
  int b[6];
  for (int k = 0; k < 6; ++k) {
    b[k] = byteAt(positionBytes + 4 + k);
    if (b[k] < 0) return false;
  }
  if ((b[0] & 0xC0) == 0x40)
    return (b[0] & 0xC4) == 0x44 && (b[2] & 0x04) && (b[4] & 0x04) && (b[5] & 0x01);
  return (b[0] & 0xF1) == 0x21 && (b[2] & 0x01) && (b[4] & 0x01);
}

int64_t PacketReader::packStartBefore(int64_t positionBytes) {
  m_blockLimit = length();
  int64_t q = findCodeBefore(positionBytes, 0xBA);
  while (q >= 0 && !validPackAt(q)) q = q > 0 ? findCodeBefore(q - 1, 0xBA) : -1;
  freeBlock();
  return q < 0 ? 0 : q;
}

bool PacketReader::pesStartBefore(uint32_t streamId) {
  const int64_t from = position();
  if (from < 0 || streamId > 0xFF) return false;
  m_blockLimit = length();
  const uint8_t code = static_cast<uint8_t>(streamId);
  int64_t q = findCodeBefore(from, code);
  while (q >= 0) {
    int l0 = byteAt(q + 4), l1 = byteAt(q + 5);
    if (l0 >= 0 && l1 >= 0) {
      uint8_t next[3];
      copyBytes(q + 6 + ((l0 << 8) | l1), next, sizeof next);
      if (isStartCodePrefix(next)) break;
    }
    q = q > 0 ? findCodeBefore(q - 1, code) : -1;
  }
  int64_t pack = q > 0 ? findCodeBefore(q - 1, 0xBA) : -1;
  // The pack's fields too: its clock is the one in force for the packet,
  // and the first packet after a reset sets time zero by it.
  uint8_t h[10] = {};
  bool whole = pack >= 0;
  for (int k = 0; whole && k < 10; ++k) {
    const int c = byteAt(pack + 4 + k);
    whole = c >= 0;
    h[k] = static_cast<uint8_t>(c);
  }
  freeBlock();
  if (!whole) {
    seekRaw(from);  // leave the reader where it was
    return false;
  }
  takePackFields(h, (h[0] & 0xC0) == 0x40 ? SystemLayer::Mpeg2 : SystemLayer::Mpeg1);
  m_byteCounter = static_cast<uint32_t>(q - pack + 4);
  m_packSinceSeek = true;
  return seekRaw(q);
}

}  // namespace brivane
