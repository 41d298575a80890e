// SPDX-License-Identifier: GPL-2.0-or-later
// Program-stream demultiplexer: MPEG-1/2 packs and PES packets on one continuous 27 MHz time line.
//
// Usage (one reader per decoder, one thread at a time):
//
//   PacketReader reader;
//   reader.bind(&engine.audioPair);      // the pair must stay at this address
//   reader.setPosition(0);
//   reader.resetTimeline();               // the next packet becomes time 0
//   const uint8_t* payload; PacketInfo info;
//   while (reader.nextPacketContinuous(payload, info)) {
//     if (info.payloadLength == PacketInfo::kSkippedLength) continue;  // not a media packet
//     ... info.streamId / info.subStreamId pick the stream,
//     ... payload[0 .. info.payloadLength) is valid until the next call on this reader.
//   }
//
// False from the next-packet calls means the end of the movie (or a stream so
// damaged that nothing more can be read). Damaged bytes never stop the reader:
// it resynchronises at the next pack header and counts the damage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/StreamPair.h"

namespace brivane {

// One packet as nextPacket sees it. Times are 27 MHz ticks.
struct PacketInfo {
  // Payload length of packets whose payload is not to be used: stream ids
  // other than audio (0xC0-0xDF), video (0xE0-0xEF) and private stream 1
  // (0xBD): system headers, padding, private stream 2, program end codes.
  static constexpr uint32_t kSkippedLength = 255;

  uint32_t packHeaderSeen = 0;  // 1 when a pack header was read before this packet
  uint32_t bytesSincePack = 0;  // the reader's byte counter after this packet
  uint32_t streamId = 0;        // PES stream id
  uint32_t subStreamId = 0;     // first payload byte of an MPEG-2 private stream 1 packet, else 0
  int64_t scr = 0;              // SCR of the pack in force, 27 MHz ticks
  uint32_t muxRate = 0;         // mux rate in force, units of 50 bytes per second
  int64_t pts = 0;              // PTS of this packet, 27 MHz ticks; 0 when it has none
  uint32_t payloadLength = 0;   // payload bytes; kSkippedLength for skipped packets
};

class PacketReader {
 public:
  PacketReader();
  ~PacketReader();
  PacketReader(const PacketReader&) = delete;
  PacketReader& operator=(const PacketReader&) = delete;

  // Binds to a stream pair. The handle and the module are read from the pair
  // at every call, so the pair may be re-opened in place while bound.
  void bind(const StreamPair* pair);
  const StreamPair* pair() const { return m_pair; }

  // The module's seek; true when it answered MISM_DONE. Negative positions fail.
  // After it, nextPacketContinuous starts at the first pack header at or
  // after the position (nextPacket returns the packets before it too).
  bool setPosition(int64_t positionBytes);
  // The module's tell; -1 when there is no stream or the module fails.
  int64_t position() const;
  // The module's getLength; 0 when there is no stream.
  int64_t length() const;

  // The next packet read (by either call) defines time zero. Call whenever
  // reading starts at a new position.
  void resetTimeline();
  // What nextPacketContinuous adds at present to the raw SCR and PTS of the
  // packets it reads: raw = on the line - timeOffset().
  int64_t timeOffset() const { return m_timeOffset; }

  // Parses the next packet, raw time stamps. payload points into the reader's
  // buffer and stays valid until the next read on this reader.
  bool nextPacket(const uint8_t*& payload, PacketInfo& info);
  // nextPacket with SCR and PTS mapped onto the continuous time line: time 0 is
  // the first packet after resetTimeline, and an SCR that does not increase
  // after a pack header (a join of two files, a chapter restart) continues
  // the line. Where an MPEG audio or AC-3 stream was read before the join and
  // the next file's first stamped packet of that stream starts with a frame,
  // the next file is laid so that this frame follows the last one of the
  // stream before the join (the clock may then step back a little at the
  // join: multiplexers send the sound well ahead of its time); otherwise it
  // goes on from the last pack plus the time its bytes took at its mux rate.
  // The same bytes give the same time line whichever reader reads them, as
  // long as it has read the last stamped audio packet before the join.
  bool nextPacketContinuous(const uint8_t*& payload, PacketInfo& info);

  // Byte position of the nearest valid pack header starting at or before
  // positionBytes; 0 when there is none. Leaves the stream position anywhere:
  // callers seek afterwards.
  int64_t packStartBefore(int64_t positionBytes);
  // Moves to the nearest packet of streamId starting at or before the current
  // position that is followed by another start code and preceded by a pack
  // header, and takes the stream kind and byte counter from that pack. False
  // when the start of the file is reached first.
  bool pesStartBefore(uint32_t streamId);

  // SCR of the pack in force, 27 MHz ticks. After pesStartBefore, that of the
  // pack it found.
  int64_t currentScr() const;

  // 1 after an MPEG-2 pack header, 0 after an MPEG-1 one.
  uint32_t programStreamKind() const { return static_cast<uint32_t>(m_layer); }
  uint32_t muxRate() const { return m_muxRate; }
  // How many times the reader met damage since it was made: a resynchronisation
  // to the next pack header, a packet header whose lengths do not fit, a packet
  // cut short by the end of the file.
  uint64_t damageCount() const { return m_damageCount; }

 private:
  // The guarded module read: a text thrown by the module becomes a warning and
  // a 0-byte read.
  uint32_t readRaw(void* dst, uint32_t count);
  bool readExact(uint8_t* dst, uint32_t count);
  bool skipBytes(uint32_t count);
  bool resynchronise(const uint8_t* inHand, uint32_t inHandCount, bool damaged);
  bool seekRaw(int64_t positionBytes) const;

  // The system layer of the pack in force; the PES headers differ.
  enum class SystemLayer : uint32_t { Mpeg1 = 0, Mpeg2 = 1 };
  // Parses the pack header fields after a pack start code (h[0] the byte
  // after 0xBA: 10 bytes for MPEG-2, 8 for MPEG-1).
  void takePackFields(const uint8_t* h, SystemLayer layer);

  // The steps of nextPacket. Each ends with a packet to return, with the
  // stream at the next place to look for a start code, or with the data.
  enum class Step { Packet, Next, Failed };
  class CountedReader;
  // Where a media packet's payload lies in the packet buffer.
  struct Payload {
    const uint8_t* start;
    uint32_t length;
    uint32_t subStreamId;
  };
  // b is the packet buffer, holding the start code read so far.
  Step readAfterPrefix(uint8_t* b, const uint8_t*& payload, PacketInfo& info);
  Step readPackHeader(PacketInfo& info);
  Step skipPacket(uint8_t* b);
  Step readMpeg2Pes(uint8_t* b, uint32_t id, Payload& out);
  Step readMpeg1Pes(uint8_t* b, Payload& out);

  // Where each audio stream has got to, so that the sound after a join can
  // follow on from it: its last stamped packet's time and the payload bytes
  // sent from that packet on.
  struct AudioTrail {
    uint32_t key = 0;  // stream id << 8 | sub-stream id; 0 while unused
    int64_t stampTicks = 0;
    int64_t bytesSinceStamp = 0;
  };
  void noteAudio(const PacketInfo& info, bool stamped);
  const AudioTrail* trailOf(uint32_t key) const;
  // The time offset that makes the next file's first stamped audio packet
  // follow its stream's sound before the join, read ahead from the current
  // packet (the join's first) and back; payload is then a held copy. False
  // when no such packet is found close after the join.
  bool offsetAcrossJoin(const uint8_t*& payload, const PacketInfo& current, int64_t* offset);
  bool offsetFrom(const uint8_t* payload, const PacketInfo& info, int64_t* offset) const;

  // Block reader for the backward searches.
  int byteAt(int64_t positionBytes);  // -1 when beyond the data
  bool loadBlock(int64_t positionBytes);
  void freeBlock();
  // count bytes from positionBytes on; a byte that cannot be read is 0xFF,
  // which begins no start code.
  void copyBytes(int64_t positionBytes, uint8_t* dst, size_t count);
  // Start of the nearest 00 00 01 <code> at or before from; -1 when none.
  int64_t findCodeBefore(int64_t from, uint8_t code);
  bool validPackAt(int64_t positionBytes);

  const StreamPair* m_pair = nullptr;

  SystemLayer m_layer = SystemLayer::Mpeg1;
  uint32_t m_muxRate = 0;
  std::vector<uint8_t> m_buffer;
  uint64_t m_scrMpeg1 = 0;
  uint64_t m_scrBase = 0;
  uint64_t m_scrExtension = 0;
  uint64_t m_pts = 0;

  bool m_firstPacket = true;
  bool m_packSinceSeek = true;  // a pack header was read since setPosition
  int64_t m_timeOffset = 0;
  int64_t m_previousScr = 0;
  uint32_t m_previousByteCount = 0;
  uint32_t m_previousMuxRate = 0;
  uint32_t m_byteCounter = 0;
  std::array<AudioTrail, 8> m_trails{};
  std::vector<uint8_t> m_heldPayload;  // the join's first packet, while reading ahead

  std::unique_ptr<uint8_t[]> m_block;
  uint32_t m_blockIndex = 0;
  uint32_t m_blockFill = 0;
  int64_t m_blockPosition = -1;
  int64_t m_blockLimit = 0;  // the file length during a backward search

  uint64_t m_damageCount = 0;
};

}  // namespace brivane
