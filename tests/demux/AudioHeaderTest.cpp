// SPDX-License-Identifier: GPL-2.0-or-later
// Frame sizes, stream facts and the byte-wise frame synchroniser.
#include <gtest/gtest.h>

#include <vector>

#include "audio/FrameAssembler.h"
#include "demux/AudioHeader.h"

namespace brivane {
namespace {

// b1 and b2 are the two header bytes after the 0xFF sync byte. For layers II and III the expected
// size is 144 × bitrate / rate, rounded down, plus one byte of padding: 144 × 192000 / 44100 =
// 626.9 gives 626, and 144 × 192000 / 48000 = 576. The largest, 1728, is 144 × 384000 / 32000. Any
// index the code does not take gives 0.
TEST(AudioHeader, MpegFrameSizes) {
  struct Case {
    uint8_t b1, b2;
    int size;
    const char* why;
  } cases[] = {
      {0xFD, 0xA0, 626, "layer II 192 kbit/s 44.1 kHz"},
      {0xFD, 0xA2, 627, "the same with padding"},
      {0xFD, 0xA4, 576, "layer II 192 kbit/s 48 kHz"},
      {0xFB, 0x90, 417, "layer III 128 kbit/s 44.1 kHz"},
      {0xFF, 0xE8, 672, "layer I 448 kbit/s 32 kHz: (12 x 448000 / 32000) x 4"},
      {0xFF, 0xEA, 676, "layer I with padding adds one slot of 4 bytes"},
      {0xFD, 0xE8, 1728, "largest layer II frame"},
      {0xFD, 0x00, 0, "bitrate index 0 (free format)"},
      {0xFD, 0xF0, 0, "bitrate index 15 (forbidden)"},
      {0xFD, 0xAC, 0, "sampling index 3"},
      {0xF9, 0xA0, 0, "layer bits 00"},
      {0xF5, 0xA0, 0, "MPEG-2 lower rates are not taken"},
      {0xE5, 0xA0, 0, "MPEG 2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(mpegFrameBytes(c.b1, c.b2), c.size) << c.why;
}

// byte4 holds the sampling code in its top two bits (0x00, 0x40, 0x80 or 0xC0) and the size code
// in the low six. A frame spans 1536 samples, so bytes = bitrate × 192 / rate. That gives 32000 ×
// 192 / 48000 = 128 and 640000 × 192 / 32000 = 3840. At 44.1 kHz the result is not whole (139.3),
// so the even and odd code of a pair differ by one two-byte word.
TEST(AudioHeader, Ac3FrameSizes) {
  struct Case {
    uint8_t byte4;
    int size;
    const char* why;
  } cases[] = {
      {0x00 | 0, 128, "48 kHz 32 kbit/s: 64 words"},
      {0x00 | 28, 1536, "48 kHz 384 kbit/s"},
      {0x00 | 30, 1792, "48 kHz 448 kbit/s"},
      {0x40 | 0, 138, "44.1 kHz 32 kbit/s, even code: 69 words"},
      {0x40 | 1, 140, "44.1 kHz, odd code: one word more"},
      {0x40 | 37, 2788, "44.1 kHz 640 kbit/s, odd: 1394 words"},
      {0x80 | 36, 3840, "32 kHz 640 kbit/s: the largest frame"},
      {0x00 | 38, 0, "frmsizecod 38"},
      {0x00 | 63, 0, "frmsizecod 63"},
      {0xC0 | 4, 0, "fscod 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(ac3FrameBytes(c.byte4), c.size) << c.why;
}

// Each case feeds only a short header, four bytes for MPEG and seven for AC-3 starting 0x0B 0x77.
// Bitrates are compared in kbit/s and lfe is a separate count beside channels.
TEST(AudioHeader, StreamFacts) {
  struct Case {
    AudioKind kind;
    std::vector<uint8_t> header;
    int bitrate, channels, lfe, rate;
    const char* why;
  } cases[] = {
      {AudioKind::Mpeg, {0xFF, 0xFD, 0xA4, 0x44}, 192, 2, 0, 48000, "layer II joint stereo"},
      {AudioKind::Mpeg, {0xFF, 0xFD, 0x88, 0xC4}, 128, 1, 0, 32000, "layer II single channel"},
      {AudioKind::Mpeg, {0xFF, 0xF3, 0x84, 0x44}, 64, 2, 0, 24000, "MPEG-2 layer III: halved rate"},
      {AudioKind::Ac3, {0x0B, 0x77, 0, 0, 0x1C, 0x08, 0x40}, 384, 2, 0, 48000, "2/0, no LFE"},
      {AudioKind::Ac3,
       {0x0B, 0x77, 0, 0, 0x1E, 0x08, 0xE1},
       448,
       5,
       1,
       48000,
       "3/2 with LFE (0x01)"},
      {AudioKind::Ac3, {0x0B, 0x77, 0, 0, 0x1E, 0x08, 0xE0}, 448, 5, 0, 48000, "3/2 without"},
      {AudioKind::Ac3,
       {0x0B, 0x77, 0, 0, 0x4C, 0x08, 0x34},
       96,
       1,
       1,
       44100,
       "1/0 with LFE (0x10)"},
      {AudioKind::Ac3,
       {0x0B, 0x77, 0, 0, 0x8C, 0x08, 0x44},
       96,
       2,
       1,
       32000,
       "2/0 with LFE (0x04)"},
  };
  for (const Case& c : cases) {
    AudioStreamInfo info;
    ASSERT_TRUE(parseAudioHeader(c.kind, c.header.data(), static_cast<int>(c.header.size()), &info))
        << c.why;
    EXPECT_EQ(info.kind, c.kind) << c.why;
    EXPECT_EQ(info.bitrate, c.bitrate) << c.why;
    EXPECT_EQ(info.channels, c.channels) << c.why;
    EXPECT_EQ(info.lfe, c.lfe) << c.why;
    EXPECT_EQ(info.sampleRate, c.rate) << c.why;
  }
}

// For id 0xBD the sub-stream byte decides: 0x80 and 0x87 are taken as AC-3, while 0x88 and 0x20
// are refused. Ids 0xC0 to 0xDF are MPEG audio whatever the sub byte, and 0xE0 is not audio.
TEST(AudioHeader, StreamIdsNameAudioClasses) {
  struct Case {
    int id, sub;
    bool audio;
    AudioKind kind;
  } cases[] = {{0xBD, 0x80, true, AudioKind::Ac3},  {0xBD, 0x87, true, AudioKind::Ac3},
               {0xBD, 0x88, false, AudioKind::Ac3}, {0xBD, 0x20, false, AudioKind::Ac3},
               {0xC0, 0x00, true, AudioKind::Mpeg}, {0xDF, 0x55, true, AudioKind::Mpeg},
               {0xE0, 0x00, false, AudioKind::Mpeg}};
  for (const Case& c : cases) {
    // The kind is compared only when the call reports audio.
    AudioKind k{};
    EXPECT_EQ(audioKindOf(c.id, c.sub, &k), c.audio) << std::hex << c.id << " " << c.sub;
    if (c.audio) {
      EXPECT_EQ(k, c.kind);
    }
  }
}

// A frame of the given size: header bytes, then a body that holds no sync byte.
std::vector<uint8_t> mpegFrame(uint8_t b2 = 0xA4) {
  // Filling the body with 0x11 keeps any 0xFF out of it, so no false frame start can be found
  // inside a frame. The default b2 of 0xA4 gives 576 bytes, as in the size table.
  std::vector<uint8_t> f(mpegFrameBytes(0xFD, b2), 0x11);
  f[0] = 0xFF;
  f[1] = 0xFD;
  f[2] = b2;
  f[3] = 0x44;
  return f;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(FrameAssembler, FramesCrossPacketsAndSkipJunk) {
  const auto frame = mpegFrame();  // 576 bytes
  // Junk that looks like a start: 0xFF then a byte that is no header byte.
  const auto stream = cat({{0x00, 0xFF, 0x12, 0xFF, 0xFD, 0xF0}, frame, frame, {0xFF, 0xFD}});
  // The stream is 6 junk bytes, two 576-byte frames and a 2-byte header start, 1160 bytes in all.
  // The junk 0xFF 0xFD 0xF0 carries the forbidden bitrate index, whose size is 0, so it is passed
  // over. The trailing 0xFF 0xFD never completes and yields no frame.
  FrameAssembler a;
  a.setKind(AudioKind::Mpeg);
  a.reset();
  FrameList out;
  // Packets of 100 bytes: headers and bodies are split anywhere.
  for (size_t at = 0; at < stream.size(); at += 100)
    a.feed(stream.data() + at, static_cast<int>(std::min<size_t>(100, stream.size() - at)), 0, out);
  // 1160 bytes in 100-byte packets make twelve feeds, the last of 60 bytes, and exactly two frames
  // must come out.
  ASSERT_EQ(out.size(), 2u);
  for (const auto& f : out) {
    EXPECT_EQ(f.sizeBytes, 576);
    EXPECT_EQ(std::vector<uint8_t>(f.bytes.get(), f.bytes.get() + 576), frame);
    // Every packet was fed with pts 0 and no frame carries a stamp, so 0 is read as no stamp. A
    // layer II frame holds 1152 samples.
    EXPECT_FALSE(f.hasStamp);
    EXPECT_EQ(f.samples, 1152);
  }
}

// In the second case the first packet holds a frame plus the first 100 bytes of another, with pts
// 0. The second packet, stamped 700, holds the other 476 bytes and a third frame, so only that
// third frame began in the stamped packet.
TEST(FrameAssembler, TimeStampRules) {
  const auto frame = mpegFrame();
  struct Packet {
    std::vector<uint8_t> payload;
    int64_t pts;
  };
  struct Case {
    const char* why;
    std::vector<Packet> packets;
    std::vector<int64_t> stamps;  // per frame, -1 for none
  } cases[] = {
      {"the first frame starting in a stamped packet takes the stamp, the next does not",
       {{cat({frame, frame}), 900}},
       {900, -1}},
      {"a frame that began in an earlier packet does not take this packet's stamp",
       {{cat({frame, std::vector<uint8_t>(frame.begin(), frame.begin() + 100)}), 0},
        {cat({std::vector<uint8_t>(frame.begin() + 100, frame.end()), frame}), 700}},
       {-1, -1, 700}},
      {"a stray start byte (a cut frame's tail) leaves the stamp to the first header",
       {{cat({{0xFF, 0x00}, frame}), 500}},
       {500}},
      {"a header split across packets keeps the stamp of the packet it began in",
       {{{0xFF}, 300}, {cat({std::vector<uint8_t>(frame.begin() + 1, frame.end())}), 400}},
       {300}},
  };
  for (const Case& c : cases) {
    FrameAssembler a;
    a.setKind(AudioKind::Mpeg);
    a.reset();
    FrameList out;
    for (const auto& p : c.packets)
      a.feed(p.payload.data(), static_cast<int>(p.payload.size()), p.pts, out);
    ASSERT_EQ(out.size(), c.stamps.size()) << c.why;
    size_t i = 0;
    for (const auto& f : out) {
      EXPECT_EQ(f.hasStamp, c.stamps[i] >= 0) << c.why << " frame " << i;
      if (f.hasStamp) {
        EXPECT_EQ(f.stamp27MHz, c.stamps[i]) << c.why << " frame " << i;
      }
      ++i;
    }
  }
}

// Two copies with a bad code come before the valid 128-byte frame: size code 38, and sampling code
// 3 (0xC0). Both give size 0 in the size table. The 0x22 bodies hold no 0x0B 0x77 pair, so the
// only frame found starts at byte 256 and holds 1536 samples.
TEST(FrameAssembler, Ac3HeadersWithBadSizeCodesAreIgnored) {
  std::vector<uint8_t> frame(128, 0x22);
  frame[0] = 0x0B;
  frame[1] = 0x77;
  frame[4] = 0x00;  // 48 kHz, 32 kbit/s: 128 bytes
  std::vector<uint8_t> bad = frame;
  bad[4] = 38;
  std::vector<uint8_t> bad2 = frame;
  bad2[4] = 0xC0;
  const auto stream = cat({bad, bad2, frame});
  FrameAssembler a;
  a.setKind(AudioKind::Ac3);
  a.reset();
  FrameList out;
  a.feed(stream.data(), static_cast<int>(stream.size()), 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().sizeBytes, 128);
  EXPECT_EQ(out.front().samples, 1536);
}

}  // namespace
}  // namespace brivane
