// SPDX-License-Identifier: GPL-2.0-or-later
// Packet reader: pack and PES layouts, damage, the continuous time line, backward searches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demux/PacketReader.h"
#include "platform/Files.h"
#include "platform/UserMessages.h"
#include "tests/support/FileStream.h"
#include "tests/support/ProgramStreamBuilder.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

using test::Bytes;
using test::counting;
using test::join;
using test::mpeg1Pack;
using test::mpeg1Pes;
using test::mpeg2Pack;
using test::mpeg2Pes;
using test::plainPacket;
using test::RecordingMessageSink;

// One packet with its payload copied out of the reader, so it can still be compared after later
// reads.
struct Packet {
  PacketInfo info;
  Bytes payload;
};

// A stream file written from bytes, opened through the plain-file stream pair.
class StreamFile {
 public:
  // The reader is bound to the address of m_pair, so a StreamFile must stay in place while its
  // reader is used. Both constructors open the stream before binding.
  explicit StreamFile(const Bytes& bytes) : m_path(test::freshTempDir("packets") + "/stream.mpg") {
    test::writeBytes(m_path, bytes);
    m_pair = test::openFileStream(m_path);
    reader.bind(&m_pair);
  }
  // An existing file, e.g. a committed fixture.
  explicit StreamFile(const std::string& path) : m_path(path) {
    m_pair = test::openFileStream(m_path);
    reader.bind(&m_pair);
  }
  // A handle of 0 means the open failed, which the fixture test checks before it reads.
  bool isOpen() const { return m_pair.handle != 0; }
  ~StreamFile() { test::closeFileStream(m_pair); }

  // Reads with nextPacket, or with nextPacketContinuous when continuous is set, until the reader
  // returns false or limit packets are held. Packets marked kSkippedLength, such as padding or
  // system headers, stay in order with an empty payload, so their ids and byte counters can be
  // checked too.
  std::vector<Packet> readAll(bool continuous = false, size_t limit = 1000) {
    std::vector<Packet> out;
    const uint8_t* payload = nullptr;
    PacketInfo info;
    while (out.size() < limit && (continuous ? reader.nextPacketContinuous(payload, info)
                                             : reader.nextPacket(payload, info))) {
      Packet p{info, {}};
      if (info.payloadLength != PacketInfo::kSkippedLength)
        p.payload.assign(payload, payload + info.payloadLength);
      out.push_back(p);
    }
    return out;
  }

  PacketReader reader;

 private:
  std::string m_path;
  StreamPair m_pair;
};

// Keeps only the packets whose payload was delivered.
std::vector<Packet> mediaOnly(const std::vector<Packet>& all) {
  std::vector<Packet> out;
  for (const Packet& p : all)
    if (p.info.payloadLength != PacketInfo::kSkippedLength) out.push_back(p);
  return out;
}

// Returns the bytes from offset drop onward, so a file can start partway into a packet or pack.
// drop must not exceed b.size().
Bytes tail(const Bytes& b, size_t drop) {
  return Bytes(b.begin() + static_cast<long>(drop), b.end());
}

// ---- layouts ---------------------------------------------------------------

struct LayoutCase {
  const char* what;
  Bytes stream;
  uint32_t streamId, subStreamId;
  // The expected stamp is the 90 kHz PTS times 300 (27 MHz / 90 kHz). 0 means no stamp.
  int64_t pts27MHz;
  Bytes payload;
};

TEST(PacketReader, ParsesEveryPackAndPacketLayout) {
  const Bytes p = counting(40);
  // Each case holds exactly one media packet carrying the same 40 bytes. A layout the reader gets
  // wrong shows up as a wrong id, stamp or payload offset. For the AC-3 case, the four bytes in
  // front of p must be stripped; for the subpicture case, only the one id byte.
  const LayoutCase cases[] = {
      {"MPEG-2 pack with 7 stuffing bytes, PES with PTS",
       join({mpeg2Pack(900, 0, 2000, 7), mpeg2Pes(0xC0, p, 90000)}), 0xC0, 0, 90000LL * 300, p},
      {"MPEG-2 PES without PTS, 3 header stuffing bytes",
       join({mpeg2Pack(900, 0, 2000), mpeg2Pes(0xE0, p, {}, 3)}), 0xE0, 0, 0, p},
      {"MPEG-2 PES with PTS and header stuffing",
       join({mpeg2Pack(900, 0, 2000), mpeg2Pes(0xC1, p, 12345, 4)}), 0xC1, 0, 12345LL * 300, p},
      {"33-bit PTS uses all its bits",
       join({mpeg2Pack(900, 0, 2000), mpeg2Pes(0xC0, p, 0x1FFFFFFFFull)}), 0xC0, 0,
       0x1FFFFFFFFLL * 300, p},
      {"AC-3 sub-stream loses id, frame count and pointer",
       join({mpeg2Pack(900, 0, 2000), mpeg2Pes(0xBD, join({{0x80, 0x02, 0x00, 0x05}, p}), 4500)}),
       0xBD, 0x80, 4500LL * 300, p},
      {"subpicture sub-stream loses only its id",
       join({mpeg2Pack(900, 0, 2000), mpeg2Pes(0xBD, join({{0x21}, p}))}), 0xBD, 0x21, 0, p},
      {"MPEG-1 PES with stuffing, STD fields and PTS",
       join({mpeg1Pack(900, 1000), mpeg1Pes(0xC0, p, 7000, false, 2, true)}), 0xC0, 0, 7000LL * 300,
       p},
      {"MPEG-1 PES with PTS and DTS takes the PTS",
       join({mpeg1Pack(900, 1000), mpeg1Pes(0xE0, p, 9000, true)}), 0xE0, 0, 9000LL * 300, p},
      {"MPEG-1 PES without time stamp", join({mpeg1Pack(900, 1000), mpeg1Pes(0xE0, p)}), 0xE0, 0, 0,
       p},
      {"MPEG-1 private stream 1 keeps its payload whole",
       join({mpeg1Pack(900, 1000), mpeg1Pes(0xBD, p)}), 0xBD, 0, 0, p},
      {"system header and padding are passed over",
       join({mpeg2Pack(900, 0, 2000), plainPacket(0xBB, 12), plainPacket(0xBE, 30),
             mpeg2Pes(0xC0, p, 1)}),
       0xC0, 0, 300, p},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    StreamFile f(c.stream);
    std::vector<Packet> media = mediaOnly(f.readAll());
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0].info.streamId, c.streamId);
    EXPECT_EQ(media[0].info.subStreamId, c.subStreamId);
    EXPECT_EQ(media[0].info.pts, c.pts27MHz);
    EXPECT_EQ(media[0].payload, c.payload);
    EXPECT_EQ(f.reader.damageCount(), 0u);
  }
}

TEST(PacketReader, ReportsPackFieldsAndByteCounter) {
  const Bytes pes = mpeg2Pes(0xC0, counting(100), 90000);
  StreamFile f(join({mpeg2Pack(0x123456789ull, 299, 25200, 7), pes, plainPacket(0xBE, 50)}));
  std::vector<Packet> all = f.readAll();
  ASSERT_EQ(all.size(), 2u);
  const PacketInfo& a = all[0].info;
  EXPECT_EQ(a.packHeaderSeen, 1u);
  // The SCR is the base times 300 plus the extension: 0x123456789 × 300 + 299.
  EXPECT_EQ(a.scr, static_cast<int64_t>(0x123456789ull * 300 + 299));
  EXPECT_EQ(a.muxRate, 25200u);
  // The counter restarts at 5 after an MPEG-2 pack, then counts the stuffing
  // and every byte of the packet.
  EXPECT_EQ(a.bytesSincePack, 5u + 7u + pes.size());
  // The kind is 1 here after an MPEG-2 pack, and 0 for the MPEG-1 file below.
  EXPECT_EQ(f.reader.programStreamKind(), 1u);

  const PacketInfo& pad = all[1].info;
  EXPECT_EQ(pad.streamId, 0xBEu);
  EXPECT_EQ(pad.packHeaderSeen, 0u);
  EXPECT_EQ(pad.payloadLength, PacketInfo::kSkippedLength);
  // The padding packet adds its 6 header bytes (start code, id, length) and its 50 body bytes, 56
  // in all.
  EXPECT_EQ(pad.bytesSincePack, a.bytesSincePack + 56u);

  StreamFile m1(join({mpeg1Pack(1000, 1234), mpeg1Pes(0xE0, counting(10))}));
  std::vector<Packet> one = m1.readAll();
  ASSERT_EQ(one.size(), 1u);
  // An MPEG-1 pack has no extension, so the SCR is exactly 1000 × 300.
  EXPECT_EQ(one[0].info.scr, 1000 * 300);
  EXPECT_EQ(one[0].info.muxRate, 1234u);
  EXPECT_EQ(m1.reader.programStreamKind(), 0u);
}

// ---- damage ----------------------------------------------------------------

Bytes rawPes(uint8_t id, uint16_t len, uint8_t flags2, uint8_t headerLength, size_t bodyBytes) {
  // Builds a PES header by hand whose length field, second flag byte and header data length need
  // not agree with the bytes that follow. This is how the damage cases give the reader false
  // sizes.
  Bytes b = {
      0,    0,      1,           id, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len),
      0x80, flags2, headerLength};
  b.insert(b.end(), bodyBytes, 0x55);
  return b;
}

struct DamageCase {
  const char* what;
  Bytes stream;
  std::vector<int64_t> wantPts;  // pts (90 kHz) of the media packets expected, in order
};

TEST(PacketReader, SurvivesDamageAndResynchronises) {
  const Bytes good = mpeg2Pes(0xC0, counting(20), 1000);
  const Bytes good2 = mpeg2Pes(0xC0, counting(20), 2000);
  const Bytes pack = mpeg2Pack(900, 0, 2000);
  const Bytes whole = join({pack, good, pack, good2});
  // The good packets carry PTS 1000 and 2000 and 20 payload bytes each. Each case lists which of
  // them must still come out, so losing the packet around the damage is allowed, but losing the
  // one after it is not.
  const DamageCase cases[] = {
      {"file starts in the middle of a packet", join({tail(good, 9), pack, good2}), {2000}},
      {"file starts one byte into a pack start code",
       join({tail(pack, 1), good, pack, good2}),
       {2000}},
      {"header data length beyond the packet (negative payload)",
       join({pack, rawPes(0xC0, 6, 0x80, 200, 3), good2}),
       {2000}},
      {"PTS flag with a header too short to hold it",
       join({pack, rawPes(0xC0, 10, 0x80, 2, 7), good2}),
       {2000}},
      {"packet length shorter than its flag bytes",
       join({pack, rawPes(0xC0, 1, 0x00, 0, 0), pack, good2}),
       {2000}},
      {"AC-3 packet too short for its sub-stream header",
       join({pack, mpeg2Pes(0xBD, {0x80, 1}), good2}),
       {2000}},
      {"MPEG-1 stuffing runs past the packet length",
       join({mpeg1Pack(900, 1000),
             {0, 0, 1, 0xC0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
             mpeg1Pack(900, 1000),
             mpeg1Pes(0xC0, counting(8), 2000)}),
       {2000}},
      {"pack header of neither kind",
       join({Bytes{0, 0, 1, 0xBA, 0xC0, 1, 2, 3}, pack, good2}),
       {2000}},
      {"a video start code where a packet should start",
       join({pack, good, Bytes{0, 0, 1, 0xB3, 9, 9}, pack, good2}),
       {1000, 2000}},
      {"program end code between two joined files",
       join({pack, good, Bytes{0, 0, 1, 0xB9}, pack, good2}),
       {1000, 2000}},
      {"last packet cut by the end of the file",
       Bytes(whole.begin(), whole.end() - 5),
       {1000, 2000}},
      {"last packet cut inside its header", Bytes(whole.begin(), whole.end() - 25), {1000}},
      {"length of a skipped packet beyond the end",
       join({pack, good, Bytes{0, 0, 1, 0xBE, 0x40, 0x00, 1, 2}}),
       {1000}},
      {"nothing but garbage", Bytes(5000, 0x47), {}},
      {"empty file", Bytes{}, {}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    StreamFile f(c.stream);
    std::vector<Packet> media = mediaOnly(f.readAll());
    std::vector<int64_t> pts;
    for (const Packet& p : media) {
      // Back to 90 kHz units, the units the cases list.
      pts.push_back(p.info.pts / 300);
      // No packet may carry bytes from beyond its own 20-byte payload.
      EXPECT_LE(p.payload.size(), 20u);
      if (!p.payload.empty()) {
        EXPECT_EQ(p.payload[0], 1);  // never a shifted payload
      }
    }
    EXPECT_EQ(pts, c.wantPts);
  }
}

TEST(PacketReader, CountsDamage) {
  const Bytes pack = mpeg2Pack(900, 0, 2000);
  // The 100 junk bytes in front and the header length of 200 in a packet of length 6 are the two
  // damage events counted below.
  StreamFile f(join({Bytes(100, 0x33), pack, rawPes(0xC0, 6, 0x80, 200, 3), pack,
                     mpeg2Pes(0xC0, counting(5), 1)}));
  EXPECT_EQ(mediaOnly(f.readAll()).size(), 1u);
  EXPECT_EQ(f.reader.damageCount(), 2u);  // one resynchronisation, one bad header
}

// The last 30 bytes of a 100-byte payload are cut off, and the packet still comes out with the 70
// bytes present: the first 70 counting bytes.
TEST(PacketReader, LastPacketCutShortKeepsTheBytesPresent) {
  const Bytes whole = join({mpeg2Pack(900, 0, 2000), mpeg2Pes(0xC0, counting(100), 1000)});
  StreamFile f(Bytes(whole.begin(), whole.end() - 30));
  std::vector<Packet> media = mediaOnly(f.readAll());
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].payload, counting(70));
}

// ---- the guarded module read ------------------------------------------------

int g_readsBeforeThrow = 0;
// The counter drops by one on each read. A call that finds it at 0 or below throws a string
// literal instead of reading, so a start value of 8 lets eight reads through and the ninth throws.
uint32_t throwingRead(MismHandle h, void* buffer, uint32_t count) {
  if (g_readsBeforeThrow-- <= 0) throw "The disc cannot be read.";
  return test::fileStreamModule().read(h, buffer, count);
}

// The thrown text must reach the message sink as a warning and end the stream. The first packet
// still comes out, and the next call returns false.
TEST(PacketReader, ModuleThrowingTextBecomesWarningAndEnd) {
  std::string path = test::freshTempDir("packets") + "/throw.mpg";
  test::writeBytes(path, join({mpeg2Pack(900, 0, 2000), mpeg2Pes(0xC0, counting(10), 1),
                               mpeg2Pes(0xC0, counting(10), 2)}));
  // A copy of the file module with only read replaced, put on the pair so every read of this
  // reader goes through it.
  MismRecord module = test::fileStreamModule();
  module.read = throwingRead;
  StreamPair pair = test::openFileStream(path);
  pair.module = &module;
  RecordingMessageSink sink;
  // User messages go to sink for as long as scoped lives.
  test::ScopedMessageSink scoped(sink);
  PacketReader r;
  r.bind(&pair);
  g_readsBeforeThrow = 8;  // enough for the pack and the first packet
  const uint8_t* payload;
  PacketInfo info;
  EXPECT_TRUE(r.nextPacket(payload, info));
  EXPECT_FALSE(r.nextPacket(payload, info));
  EXPECT_EQ(sink.texts(RecordingMessageSink::Kind::Warning),
            std::vector<std::string>{"The disc cannot be read."});
  // The pair points back at the shared file module before closing, so the close does not go
  // through the local copy.
  pair.module = &test::fileStreamModule();
  test::closeFileStream(pair);
}

// With no stream bound, or bound to a default StreamPair, each call gives its failure value:
// false, position -1, length 0, and 0 from packStartBefore.
TEST(PacketReader, UnboundOrClosedReaderFailsQuietly) {
  PacketReader r;
  const uint8_t* payload;
  PacketInfo info;
  EXPECT_FALSE(r.nextPacket(payload, info));
  EXPECT_FALSE(r.setPosition(0));
  EXPECT_EQ(r.position(), -1);
  EXPECT_EQ(r.length(), 0);
  EXPECT_EQ(r.packStartBefore(100), 0);
  EXPECT_FALSE(r.pesStartBefore(0xC0));
  StreamPair closed;
  r.bind(&closed);
  EXPECT_FALSE(r.nextPacket(payload, info));
}

// ---- continuous time line -----------------------------------------------------

// n packs of one packet each, SCR stepping by 3600 (40 ms) from scr0.
Bytes packRun(uint64_t scr0, uint32_t muxRate, int n, uint64_t pts0, size_t payloadBytes = 100) {
  // PTS steps together with SCR, so pts minus scr stays at pts0 minus scr0 in every packet.
  Bytes out;
  for (int i = 0; i < n; ++i) {
    test::append(out, mpeg2Pack(scr0 + 3600u * static_cast<uint64_t>(i), 0, muxRate));
    test::append(out,
                 mpeg2Pes(0xC0, counting(payloadBytes), pts0 + 3600u * static_cast<uint64_t>(i)));
  }
  return out;
}

// The first file's SCR runs from 900000 to 910800, with PTS 3000 ticks ahead. The second file
// restarts at scrAfter with the same 3000-tick lead. The line must keep each 3600 step within a
// file and step by the byte time at the join, even where the second file repeats 910800, the first
// file's last SCR.
TEST(PacketReader, ContinuousTimeLineAcrossJoins) {
  struct Case {
    const char* what;
    uint32_t muxRateBefore;
    size_t payloadBefore;
    uint64_t scrAfter;
  };
  const Case cases[] = {
      {"SCR restarts near 0", 25200, 100, 10},
      {"SCR restarts at the same value", 25200, 100, 900000 + 3600 * 3},
      {"slow mux rate: byte time beyond 32 bits", 1, 5000, 0},
      {"mux rate 0: no step, no division", 0, 100, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes first = packRun(900000, c.muxRateBefore, 4, 903000, c.payloadBefore);
    Bytes second = packRun(c.scrAfter, 25200, 3, c.scrAfter + 3000);
    StreamFile f(join({first, second}));
    // After a reset the next packet read is time 0.
    f.reader.resetTimeline();
    std::vector<Packet> all = f.readAll(true);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].info.scr, 0);  // the first packet after a reset is time 0
    EXPECT_EQ(all[0].info.pts, 3000 * 300);
    for (size_t i = 1; i < all.size(); ++i) {
      // Index 4 is the second file's first packet; its step is checked below.
      if (i == 4) continue;
      EXPECT_EQ(all[i].info.scr - all[i - 1].info.scr, 3600 * 300) << i;
    }
    // Across the join the line moves on by the time the last packet's bytes
    // took at the old mux rate.
    const uint64_t bytes = all[3].info.bytesSincePack;
    // mux_rate counts units of 50 bytes/s, so at 25200 each byte takes 27000000 / 1260000 ≈ 21.4
    // ticks. At rate 1 with 5001 or more bytes, the time is at least 5001 × 540000 =
    // 2,700,540,000, more than a signed 32-bit value holds, hence the 64-bit arithmetic.
    const int64_t byteTime =
        c.muxRateBefore
            ? static_cast<int64_t>((bytes + 1) * 27000000ull / (c.muxRateBefore * 50ull))
            : 0;
    EXPECT_EQ(all[4].info.scr - all[3].info.scr, byteTime);
    // The second file keeps its 3000-tick lead of PTS over SCR after the shift.
    EXPECT_EQ(all[4].info.pts - all[4].info.scr, 3000 * 300);
  }
}

// The first PTS lies 10000 past the first SCR, and the second pack comes 3600 later.
TEST(PacketReader, PacketWithoutPtsStaysZeroOnTheTimeLine) {
  StreamFile f(join({mpeg2Pack(500000, 0, 25200), mpeg2Pes(0xE0, counting(10), 510000),
                     mpeg2Pack(503600, 0, 25200), mpeg2Pes(0xE0, counting(10))}));
  f.reader.resetTimeline();
  std::vector<Packet> all = f.readAll(true);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].info.pts, 10000 * 300);
  // A packet without a PTS keeps 0 rather than being moved onto the line.
  EXPECT_EQ(all[1].info.pts, 0);
  EXPECT_EQ(all[1].info.scr, 3600 * 300);

  // A reset makes the next packet time 0 again.
  ASSERT_TRUE(f.reader.setPosition(0));
  f.reader.resetTimeline();
  const uint8_t* payload;
  PacketInfo info;
  ASSERT_TRUE(f.reader.nextPacketContinuous(payload, info));
  EXPECT_EQ(info.scr, 0);
}

// ---- backward searches --------------------------------------------------------

TEST(PacketReader, PackStartBefore) {
  // Packs at known offsets; the first is preceded by junk, and the second
  // packet's payload holds a pack start code with wrong marker bits.
  const Bytes junk(3000, 0x11);
  const Bytes fake = {0, 0, 1, 0xBA, 0x00, 0, 0, 0, 0, 0, 0, 0};
  const Bytes pes1 = mpeg2Pes(0xE0, counting(2000));
  const Bytes pes2 = mpeg2Pes(0xE0, join({counting(1000), fake, counting(1000)}));
  const Bytes pack = mpeg2Pack(900, 0, 2000);
  // packA follows the junk, packB follows pack and pes1, and packC, the MPEG-1 pack, follows pack
  // and pes2. fakeAt adds the 9-byte PES header without PTS and the first 1000 payload bytes to
  // where pes2 starts.
  const int64_t packA = static_cast<int64_t>(junk.size());
  const int64_t packB = packA + static_cast<int64_t>(pack.size() + pes1.size());
  const int64_t fakeAt = packB + static_cast<int64_t>(pack.size()) + 9 + 1000;
  const int64_t packC = packB + static_cast<int64_t>(pack.size() + pes2.size());
  const Bytes stream =
      join({junk, pack, pes1, pack, pes2, mpeg1Pack(5, 100), mpeg1Pes(0xC0, counting(500))});
  const int64_t end = static_cast<int64_t>(stream.size());

  // The fake code has a zero where the marker bits belong, so a search from just past it goes on
  // back to packB. A search from beyond the end finds the last pack. A search from before packA
  // finds no pack and gives 0.
  struct Case {
    const char* what;
    int64_t from, want;
  } cases[] = {
      {"exactly at a pack", packB, packB},
      {"one byte after a pack start", packB + 1, packB},
      {"just before a pack", packB - 1, packA},
      {"past a fake pack start code", fakeAt + 2, packB},
      {"MPEG-1 pack", packC + 100, packC},
      {"beyond the end of the file", end + 100000, packC},
      {"before the first valid pack", packA - 1, 0},
      {"at the file start", 0, 0},
  };
  StreamFile f(stream);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.reader.packStartBefore(c.from), c.want);
  }
  // The block is only a search aid: reading goes on from wherever we seek.
  ASSERT_TRUE(f.reader.setPosition(packB));
  const uint8_t* payload;
  PacketInfo info;
  ASSERT_TRUE(f.reader.nextPacket(payload, info));
  // Reading from packB passes over the pack header and returns pes2's packet, whose payload is
  // pes2 minus its 9 header bytes.
  EXPECT_EQ(info.payloadLength, pes2.size() - 9);
}

TEST(PacketReader, PesStartBefore) {
  Bytes stream;
  std::vector<int64_t> audioAt;
  // Each of the six MPEG-1 packs holds a 700-byte video packet, then a 300-byte audio packet.
  // audioAt records where each audio packet begins. Pack i has SCR 1000 + 3600 × i and its audio
  // PTS 5000 + 3600 × i.
  for (int i = 0; i < 6; ++i) {
    test::append(stream, mpeg1Pack(1000u + 3600u * static_cast<uint32_t>(i), 1000));
    test::append(stream, mpeg1Pes(0xE0, counting(700)));
    audioAt.push_back(static_cast<int64_t>(stream.size()));
    test::append(stream,
                 mpeg1Pes(0xC0, counting(300, 7), 5000u + 3600u * static_cast<uint32_t>(i)));
  }
  StreamFile f(stream);

  // From the middle of the fourth video packet: the audio packet of the third pack.
  ASSERT_TRUE(f.reader.setPosition(audioAt[3] - 200));
  ASSERT_TRUE(f.reader.pesStartBefore(0xC0));
  EXPECT_EQ(f.reader.position(), audioAt[2]);
  const uint8_t* payload;
  PacketInfo info;
  ASSERT_TRUE(f.reader.nextPacket(payload, info));
  EXPECT_EQ(info.streamId, 0xC0u);
  EXPECT_EQ(info.pts, (5000 + 3600 * 2) * 300);
  EXPECT_EQ(info.payloadLength, 300u);
  // With the clock and mux rate of the pack it lies in, not those of what
  // was read before the search: a reset time line starts at that pack.
  EXPECT_EQ(info.scr, (1000 + 3600 * 2) * 300);
  // Moving the reader on first shows that the search, not the state left by this read, decides the
  // pack the next line starts from.
  ASSERT_TRUE(f.reader.nextPacket(payload, info));  // on into the next pack
  ASSERT_TRUE(f.reader.setPosition(audioAt[3] - 200));
  ASSERT_TRUE(f.reader.pesStartBefore(0xC0));
  f.reader.resetTimeline();
  ASSERT_TRUE(f.reader.nextPacketContinuous(payload, info));
  EXPECT_EQ(info.scr, 0);
  // After the reset, the pack's SCR of 8200 maps to 0, so the PTS of 12200 becomes 12200 − 8200 =
  // 4000 ticks at 90 kHz.
  EXPECT_EQ(info.pts, (5000 - 1000) * 300);

  // At a packet start it stays there.
  ASSERT_TRUE(f.reader.setPosition(audioAt[4]));
  ASSERT_TRUE(f.reader.pesStartBefore(0xC0));
  EXPECT_EQ(f.reader.position(), audioAt[4]);

  // The last audio packet is not followed by another start code, so the one
  // before it is taken.
  ASSERT_TRUE(f.reader.setPosition(static_cast<int64_t>(stream.size())));
  ASSERT_TRUE(f.reader.pesStartBefore(0xC0));
  EXPECT_EQ(f.reader.position(), audioAt[4]);

  // No packet of the stream before the position: false, position kept.
  ASSERT_TRUE(f.reader.setPosition(audioAt[0] - 10));
  EXPECT_FALSE(f.reader.pesStartBefore(0xC0));
  EXPECT_EQ(f.reader.position(), audioAt[0] - 10);
  // No packet with id 0xC5 exists anywhere in the stream.
  EXPECT_FALSE(f.reader.pesStartBefore(0xC5));
}

// ---- committed fixtures against the peer demultiplexer ----------------------------

// The elementary stream ffmpeg's demultiplexer extracts for one stream, or
// empty when ffmpeg is not installed.
Bytes peerElementaryStream(const std::string& file, const char* mapSpec, const char* format) {
  // Has ffmpeg copy the one stream chosen by its id out of the file, without re-encoding, as raw
  // data of the given format on stdout. Errors are sent to /dev/null, so a missing ffmpeg and a
  // failed run both give an empty result.
  std::string cmd = "ffmpeg -nostdin -v error -i '" + file + "' -map '0:i:" + mapSpec +
                    "' -c copy -f " + format + " - 2>/dev/null";
  Bytes out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

TEST(PacketReader, FixturesMatchThePeerDemultiplexer) {
  struct Stream {
    uint32_t id, sub;
    int packets;
    int64_t firstPts90kHz;  // -1: not checked
    const char* mapSpec;    // for ffmpeg, nullptr: not compared
    const char* format;
  };
  struct Case {
    const char* file;
    std::vector<Stream> streams;
  } cases[] = {
      {"mpeg1-vcd.mpg",
       {{0xE0, 0, 185, 43200, "0x1e0", "mpeg1video"},
        {0xC0, 0, 37, 42218, "0x1c0", "mp2"},
        {0xBE, 0, 4, -1, nullptr, nullptr},
        {0xBB, 0, 2, -1, nullptr, nullptr}}},
      {"mpeg2-ps.mpg",
       {{0xE0, 0, 213, 48600, "0x1e0", "mpeg2video"},
        {0xC0, 0, 24, 47698, "0x1c0", "mp2"},
        {0xBE, 0, 2, -1, nullptr, nullptr},
        {0xBB, 0, 6, -1, nullptr, nullptr}}},
      {"dvd-two-ac3.vob",
       {{0xE0, 0, 315, 48600, nullptr, nullptr},
        {0xBD, 0x80, 36, 48120, "0x80", "ac3"},
        {0xBD, 0x81, 72, 48120, "0x81", "ac3"},
        {0xBF, 0, 14, -1, nullptr, nullptr},
        {0xBE, 0, 9, -1, nullptr, nullptr},
        {0xBB, 0, 7, -1, nullptr, nullptr}}},
      {"two-mpa.mpg",
       {{0xE0, 0, 35, 48600, nullptr, nullptr},
        {0xC0, 0, 24, 47698, "0x1c0", "mp2"},
        {0xC1, 0, 24, 47618, "0x1c1", "mp2"},
        {0xBE, 0, 3, -1, nullptr, nullptr},
        {0xBB, 0, 1, -1, nullptr, nullptr}}},
      {"mp2-mono-32k.mpg",
       {{0xE0, 0, 35, 48600, nullptr, nullptr}, {0xC0, 0, 8, 47247, "0x1c0", "mp2"}}},
  };
  // A missing ffmpeg skips only the byte comparison. Counts and first stamps are still checked for
  // every stream, and the skip is reported once, after all cases.
  bool peerMissing = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::fixtureDir() + c.file;
    StreamFile f(path);
    ASSERT_TRUE(f.isOpen()) << path;
    std::vector<Packet> all = f.readAll(false, 100000);
    EXPECT_EQ(f.reader.damageCount(), 0u);
    for (const Stream& s : c.streams) {
      SCOPED_TRACE(testing::Message() << std::hex << s.id << "/" << s.sub);
      int count = 0;
      int64_t firstPts = -1;
      Bytes elementary;
      for (const Packet& p : all) {
        if (p.info.streamId != s.id || p.info.subStreamId != s.sub) continue;
        ++count;
        // The first nonzero PTS is taken as the first stamp, since 0 marks a packet without one.
        // It is compared in 90 kHz units.
        if (firstPts < 0 && p.info.pts != 0) firstPts = p.info.pts / 300;
        test::append(elementary, p.payload);
      }
      EXPECT_EQ(count, s.packets);
      if (s.firstPts90kHz >= 0) {
        EXPECT_EQ(firstPts, s.firstPts90kHz);
      }
      if (!s.mapSpec) continue;
      Bytes peer = peerElementaryStream(path, s.mapSpec, s.format);
      if (peer.empty()) {
        peerMissing = true;
        continue;
      }
      EXPECT_EQ(elementary.size(), peer.size());
      EXPECT_TRUE(elementary == peer);
    }
  }
  if (peerMissing) GTEST_SKIP() << "ffmpeg not found: elementary streams not compared";
}

TEST(PacketReader, JoinedFixturesKeepOneTimeLine) {
  // The same movie twice, as a user joins two files: the second half's SCR
  // restarts at 0. Its multiplexer sent the sound half a second ahead of its
  // time, so going on by the clock would leave that much silence at the join.
  std::vector<unsigned char> one;
  ASSERT_TRUE(platform::readWholeFile(test::fixtureDir() + "mpeg2-ps.mpg", one));
  StreamFile f(join({Bytes(one.begin(), one.end()), Bytes(one.begin(), one.end())}));
  f.reader.resetTimeline();
  std::vector<Packet> all = f.readAll(true, 100000);
  // One copy of mpeg2-ps.mpg reads as 213 video, 24 audio, 2 padding and 6 system-header packets,
  // 245 in all, as in the fixture table.
  const size_t half = 213 + 24 + 2 + 6;
  ASSERT_EQ(all.size(), 2 * half);

  // Everything in the second half moves by the same amount, which lays its
  // sound right behind the first half's: 84 MP2 frames of 1152 samples at
  // 48 kHz after the first one's first frame. The packets read ahead to find
  // that come out as they are.
  const int64_t shift = all[half].info.scr - all[0].info.scr;
  // 1152 samples at 48 kHz take 1152 × 27000000 / 48000 = 648000 ticks, so 84 frames make
  // 54,432,000 ticks, about 2.016 s.
  EXPECT_EQ(shift, 84 * 1152 * 27000000LL / 48000);
  for (size_t i = 0; i < half; ++i) {
    EXPECT_EQ(all[half + i].info.scr, all[i].info.scr + shift) << i;
    if (all[i].info.pts != 0) {
      EXPECT_EQ(all[half + i].info.pts, all[i].info.pts + shift) << i;
    }
    EXPECT_EQ(all[half + i].payload, all[i].payload) << i;
  }
  EXPECT_EQ(f.reader.damageCount(), 0u);
}

TEST(PacketReader, JoinFollowsTheSoundWhereItCan) {
  // MP2 frames, 48 kHz, 192 kbit/s: 576 bytes, 1152 samples (648000 ticks).
  Bytes frame(576, 0x55);
  frame[0] = 0xFF, frame[1] = 0xFD, frame[2] = 0xA4, frame[3] = 0x00;
  const Bytes twoFrames = join({frame, frame});
  const int64_t frameTicks = 648000;
  struct Case {
    const char* what;
    Bytes afterJoin;    // packets of the second file after its pack
    bool followsSound;  // else the line goes on by the byte time
  };
  // Only the cases where the second file's audio packet begins with a whole frame follow the
  // sound, whether that packet comes first or is found by reading past video. Audio that starts
  // mid-frame, or no audio at all, falls back to the byte time.
  const Case cases[] = {
      {"audio first after the join",
       {join({mpeg2Pes(0xC0, twoFrames, 45000), mpeg2Pes(0xE0, counting(50), 48000)})},
       true},
      {"video first, the audio read ahead",
       {join({mpeg2Pes(0xE0, counting(50), 48000), mpeg2Pes(0xE0, counting(60)),
              mpeg2Pes(0xC0, twoFrames, 45000)})},
       true},
      {"the next file's audio starts mid-frame",
       {join({mpeg2Pes(0xE0, counting(50), 48000), mpeg2Pes(0xC0, counting(100), 45000)})},
       false},
      {"no audio close after the join",
       {join({mpeg2Pes(0xE0, counting(50), 48000), mpeg2Pes(0xE0, counting(60))})},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first file: its last audio packet holds the tail of a frame, then
    // three whole ones after its stamp; a video packet follows.
    const Bytes first = join({mpeg2Pack(90000, 0, 25200), mpeg2Pes(0xC0, twoFrames, 135000),
                              mpeg2Pack(93600, 0, 25200),
                              mpeg2Pes(0xC0, join({Bytes(100, 0x55), frame, frame, frame}), 180000),
                              mpeg2Pes(0xE0, counting(40), 180000)});
    // The second file's pack has SCR 30 and follows straight after the first file's video packet.
    StreamFile f(join({first, mpeg2Pack(30, 0, 25200), c.afterJoin}));
    f.reader.resetTimeline();
    const std::vector<Packet> all = f.readAll(true);
    ASSERT_GE(all.size(), 4u);
    // all[0] and all[1] are the first file's audio packets, and all[2] is its video packet, the
    // last one before the join. all[3] opens the second file.
    const PacketInfo& last = all[2].info;
    const PacketInfo& next = all[3].info;
    if (c.followsSound) {
      // The second file's audio stamp (45000) lands where the first file's
      // three frames after its last stamp end.
      const int64_t audioEnd = (180000 - 90000) * 300LL + 3 * frameTicks;
      // audioEnd = 90000 × 300 + 3 × 648000 = 28,944,000. Taking away 45000 × 300 = 13,500,000
      // leaves 15,444,000 as the place of the second file's time 0, so its pack SCR of 30 lands
      // 9000 ticks after that.
      EXPECT_EQ(next.scr - 30 * 300, audioEnd - 45000 * 300);
    } else {
      // 540000 is 27000000 / 50, so this is the byte time at mux rate 25200, counted over one byte
      // more than bytesSincePack.
      const int64_t byteTime = static_cast<int64_t>((last.bytesSincePack + 1ull) * 540000 / 25200);
      EXPECT_EQ(next.scr, last.scr + byteTime);
    }
    // Reading ahead changes nothing of what comes out.
    std::vector<Packet> raw;
    {
      // A second reader over the same bytes reads without the continuous line. Matching its output
      // shows that reading ahead for audio drops, reorders or changes no packet.
      StreamFile g(join({first, mpeg2Pack(30, 0, 25200), c.afterJoin}));
      raw = g.readAll(false);
    }
    ASSERT_EQ(raw.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i].info.streamId, raw[i].info.streamId) << i;
      EXPECT_EQ(all[i].payload, raw[i].payload) << i;
      EXPECT_EQ(all[i].info.bytesSincePack, raw[i].info.bytesSincePack) << i;
    }
    EXPECT_EQ(f.reader.damageCount(), 0u);
  }
}

}  // namespace
}  // namespace brivane
