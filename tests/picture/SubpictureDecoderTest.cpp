// SPDX-License-Identifier: GPL-2.0-or-later
// DVD subpictures: assembly over packets, command parsing, run-length
// decoding, the visible box, and drawing while due.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/FrameBuffer.h"
#include "picture/SubpictureDecoder.h"
#include "tests/support/SubpictureUnitBuilder.h"

namespace brivane {
namespace {

using test::SubpictureUnitBuilder;

// A full-screen area with a visible block in rows 100-119, columns 200-359.
SubpictureUnitBuilder subtitleBlock() {
  // Only x2 and y2 are set, so the area's origin is the builder's default. pixels must hold one
  // index per area pixel, 720 * 576 here, all starting at index 0, which the visible box leaves
  // out.
  SubpictureUnitBuilder b;
  b.x2 = 719;
  b.y2 = 575;
  b.pixels.assign(720 * 576, 0);
  for (int32_t r = 100; r < 120; ++r)
    for (int32_t c = 200; c < 360; ++c) b.setPixel(c, r, c < 280 ? 1 : 2);
  return b;
}

// Sixteen four-byte entries, with only the first four filled and the rest zero. The first test
// reads entry 2 back as y 81, cb 90 and cr 240, which are bytes 1, 2 and 3 of the entry in that
// order.
const uint8_t kPalette[64] = {0, 16,  128, 128,  // 0: black
                              0, 235, 128, 128,  // 1: white
                              0, 81,  90,  240,  // 2: red
                              0, 145, 54,  34};  // 3: green

TEST(SubpictureDecoderTest, UnitOverThreePacketsStartsAtItsTimePlusDelay) {
  SubpictureUnitBuilder b = subtitleBlock();
  // Both delays fit about 11.36 ms per unit: 44 gives 500 ms here, and the builder's stop delay of
  // 100 gives the 1136 ms checked below.
  b.startDelay = 44;  // 500 ms
  const std::vector<uint8_t> unit = b.build();
  ASSERT_GT(unit.size(), 30u);
  // The unit is cut into three pieces: a third, then everything up to the last 10 bytes, then
  // those 10 bytes.
  const size_t cut1 = unit.size() / 3, cut2 = unit.size() - 10;  // the control area split
  SubpictureDecoder decoder;
  decoder.loadPalette(kPalette);
  // Only the first packet carries a time, and the others pass 0 as continuations. Each answer is 0
  // while the unit is incomplete, and the packet that completes it gets 1.
  EXPECT_EQ(decoder.addPacket(unit.data(), cut1, 10000), 0);
  EXPECT_EQ(decoder.addPacket(unit.data() + cut1, cut2 - cut1, 0), 0);
  EXPECT_EQ(decoder.addPacket(unit.data() + cut2, unit.size() - cut2, 0), 1);
  ASSERT_EQ(decoder.units().size(), 1u);
  const SubpictureUnit& u = decoder.units().front();
  // The start is the first packet's time plus the start delay. The end below counts from the
  // packet time alone, not from the start.
  EXPECT_EQ(u.startMs, 10000 + 500);
  EXPECT_EQ(u.endMs, 10000 + 1136) << "a stop delay of 100 is 1136 ms";
  // The visible box: 160 x 20 at (200, 100).
  EXPECT_EQ(u.x, 200);
  EXPECT_EQ(u.y, 100);
  EXPECT_EQ(u.width, 160);
  EXPECT_EQ(u.height, 20);
  // Once added, a unit keeps no index bitmap: the cropped box lives only as picture2048. Its first
  // pixel is index 1 and its pixel 159 is index 2.
  EXPECT_TRUE(u.bitmap.empty());
  ASSERT_TRUE(u.picture2048);
  const PlaneDescription p = u.picture2048->planes();
  EXPECT_EQ(p.y[0], 235);
  EXPECT_EQ(p.alpha[0], 255);
  EXPECT_EQ(p.y[159], 81);
  EXPECT_EQ(p.cr[159], 240);
  EXPECT_EQ(p.cb[159], 90);
}

TEST(SubpictureDecoderTest, PacketsWithoutAUnitAreDropped) {
  const std::vector<uint8_t> unit = subtitleBlock().build();
  SubpictureDecoder decoder;
  // Time 0 marks a continuation, and one arriving with nothing collected is refused outright.
  EXPECT_EQ(decoder.addPacket(unit.data() + 10, 20, 0), -1)
      << "continuation with nothing collected";
  // A new time restarts the collection: the half unit before it is forgotten.
  EXPECT_EQ(decoder.addPacket(unit.data(), unit.size() / 2, 500), 0);
  EXPECT_EQ(decoder.addPacket(unit.data(), unit.size(), 900), 1);
  // startMs comes from the packet that began the collection, so 900 shows that the half unit at
  // 500 played no part.
  EXPECT_EQ(decoder.units().front().startMs, 900);
  // Beyond the assembly buffer.
  std::vector<uint8_t> huge(SubpictureDecoder::kAssemblyBytes, 0xFF);
  // Even exactly kAssemblyBytes is refused, and the refusal leaves nothing collected, which the
  // next line checks.
  EXPECT_EQ(decoder.addPacket(huge.data(), huge.size(), 100), -1);
  EXPECT_EQ(decoder.addPacket(unit.data(), 4, 0), -1) << "the oversized unit is gone";
}

TEST(SubpictureDecoderTest, MalformedUnitsAreDropped) {
  const SubpictureUnitBuilder b = subtitleBlock();
  const std::vector<uint8_t> good = b.build();
  // Bytes 2 and 3 hold the control area's offset, high byte first. In each control sequence, bytes
  // 2 and 3 hold the next sequence's offset and commands begin at byte 4, which is where the
  // damage below writes.
  const size_t control = (good[2] << 8) | good[3];
  // second is the offset of the sequence after the first one, the one that holds the stop command.
  const size_t second = b.secondSequence(good);
  struct Case {
    const char* why;
    void (*damage)(std::vector<uint8_t>& u, size_t control, size_t second);
  } cases[] = {
      {"the last sequence points back to the first: a loop",
       [](std::vector<uint8_t>& u, size_t c, size_t s) {
         // Pointing the later sequence back at the first makes the chain cycle, and the test
         // expects -1 instead of an endless walk.
         u[s + 2] = uint8_t(c >> 8), u[s + 3] = uint8_t(c);
       }},
      {"the first sequence is the last, so the stop command is never read",
       [](std::vector<uint8_t>& u, size_t c, size_t) {
         // A sequence whose next offset is its own offset is the last one, so this ends the chain
         // before the stop command.
         u[c + 2] = uint8_t(c >> 8), u[c + 3] = uint8_t(c);
       }},
      {"next offset before the control area",
       [](std::vector<uint8_t>& u, size_t c, size_t) { u[c + 2] = 0, u[c + 3] = 2; }},
      {"next offset past the unit",
       [](std::vector<uint8_t>& u, size_t c, size_t) { u[c + 2] = 0xFF; }},
      {"control area outside the unit",
       [](std::vector<uint8_t>& u, size_t, size_t) { u[2] = u[0], u[3] = u[1]; }},
      {"no stop command", [](std::vector<uint8_t>& u, size_t, size_t s) { u[s + 4] = 0xFF; }},
      {"no start command", [](std::vector<uint8_t>& u, size_t c, size_t) { u[c + 4] = 0x07; }},
      {"display area with x2 < x1",
       [](std::vector<uint8_t>& u, size_t c, size_t) { u[c + 12] = 0x10, u[c + 13] = 0x00; }},
      {"display area with y2 < y1",
       [](std::vector<uint8_t>& u, size_t c, size_t) { u[c + 15] = 0x20, u[c + 16] = 0x01; }},
      {"pixel data running past the unit",
       [](std::vector<uint8_t>& u, size_t c, size_t) { u[c + 20] = 0xFF, u[c + 21] = 0xF0; }},
  };
  // Each case damages its own copy and uses its own decoder, so one refusal cannot leave collected
  // bytes behind for the next case.
  for (const Case& c : cases) {
    std::vector<uint8_t> unit = good;
    c.damage(unit, control, second);
    SubpictureDecoder decoder;
    EXPECT_EQ(decoder.addPacket(unit.data(), unit.size(), 1000), -1) << c.why;
    EXPECT_TRUE(decoder.units().empty()) << c.why;
  }
  SubpictureDecoder decoder;
  // Fewer than 4 bytes is refused even though a time is given. The same decoder then takes the
  // good unit, so the refusal left it usable.
  EXPECT_EQ(decoder.addPacket(good.data(), 3, 1000), -1) << "fewer than 4 bytes";
  EXPECT_EQ(decoder.addPacket(good.data(), good.size(), 1000), 1) << "the undamaged unit";
}

TEST(SubpictureDecoderTest, VisibleBoxIsMadeEvenInsideTheBitmap) {
  // The box's width and height are made even. One pixel at (719, 575) cannot grow past the area's
  // edge, so it grows left and up to 2 x 2 at (718, 574). Columns 10-12 are 3 wide and grow right
  // to 4. A 5 x 3 area that is all visible has no room, so it shrinks to 4 x 2.
  struct Case {
    int32_t width, height;             // the display area
    int32_t left, right, top, bottom;  // visible pixels
    int32_t x, y, w, h;                // the picture
  } cases[] = {
      {720, 576, 719, 719, 575, 575, 718, 574, 2, 2},  // one pixel in the corner: grows inwards
      {720, 576, 10, 12, 20, 20, 10, 20, 4, 2},        // odd box grows to the right and down
      {5, 3, 0, 4, 0, 2, 0, 0, 4, 2},  // odd whole area loses its last column and row
  };
  for (const Case& c : cases) {
    SubpictureUnitBuilder b;
    // The area starts at (100, 50), so the expected x and y below add that origin to offsets
    // inside the area.
    b.x1 = 100, b.y1 = 50;
    b.x2 = 100 + c.width - 1, b.y2 = 50 + c.height - 1;
    b.pixels.assign(static_cast<size_t>(c.width) * c.height, 0);
    for (int32_t r = c.top; r <= c.bottom; ++r)
      for (int32_t x = c.left; x <= c.right; ++x) b.setPixel(x, r, 3);
    const std::vector<uint8_t> bytes = b.build();
    SubpictureUnit unit;
    // Called directly, parsing keeps the full-area index bitmap, and only convertSubpictureUnit
    // crops it and sets x, y, width and height.
    ASSERT_EQ(parseSubpictureUnit(bytes.data(), bytes.size(), 0, unit), SubpictureParse::kComplete);
    EXPECT_EQ(unit.bitmap.size(), static_cast<size_t>(c.width) * c.height);
    ASSERT_TRUE(convertSubpictureUnit(unit, kPalette));
    EXPECT_EQ(unit.x, 100 + c.x);
    EXPECT_EQ(unit.y, 50 + c.y);
    EXPECT_EQ(unit.width, c.w);
    EXPECT_EQ(unit.height, c.h);
  }
}

TEST(SubpictureDecoderTest, RunLengthCodesOfEveryLength) {
  SubpictureUnitBuilder b;
  b.x2 = 399, b.y2 = 3;
  b.pixels.assign(400 * 4, 0);
  // Runs of 1, 3, 4, 15, 16, 63, 64, 200 and a run to the end of the line.
  const int32_t runs[] = {1, 3, 4, 15, 16, 63, 64, 200};
  for (int32_t row = 0; row < 4; ++row) {
    int32_t x = 0;
    // Values cycle 1, 2, 3 from a start that differs by row, so neighbouring runs never share a
    // value and cannot merge into one.
    uint8_t v = static_cast<uint8_t>(row % 3 + 1);
    for (int32_t run : runs) {
      for (int32_t i = 0; i < run; ++i) b.setPixel(x++, row, v);
      v = static_cast<uint8_t>(v % 3 + 1);
    }
    while (x < 400) b.setPixel(x++, row, 0);
  }
  const std::vector<uint8_t> bytes = b.build();
  SubpictureUnit unit;
  ASSERT_EQ(parseSubpictureUnit(bytes.data(), bytes.size(), 0, unit), SubpictureParse::kComplete);
  // Decoding must give back exactly what the builder encoded, every run on every line.
  EXPECT_EQ(unit.bitmap, b.pixels);
  // The colour and alpha tables come from the unit's commands as the builder writes them. Index 3
  // maps to palette entry 3, index 0 is fully transparent and index 1 is opaque.
  EXPECT_EQ(unit.colour[3], 3);
  EXPECT_EQ(unit.colour[0], 0);
  EXPECT_EQ(unit.alpha[0], 0);
  EXPECT_EQ(unit.alpha[1], 255);
}

TEST(SubpictureDecoderTest, DrawsWhileDueAndForgetsEndedUnits) {
  SubpictureUnitBuilder b = subtitleBlock();
  // Added at 2000, the unit starts at 3000 and, counting the stop delay from the packet time, ends
  // at 3136.
  b.startDelay = 88;  // 1000 ms
  const std::vector<uint8_t> bytes = b.build();
  SubpictureDecoder decoder;
  decoder.loadPalette(kPalette);
  ASSERT_EQ(decoder.addPacket(bytes.data(), bytes.size(), 2000), 1);
  FrameBuffer frame;
  ASSERT_TRUE(frame.setFormat(720, 576, kFormat420));
  std::memset(frame.data(), 16, frame.sizeBytes());
  // This is the offset of luma pixel (210, 110) in the frame, inside the box and in its white
  // half.
  const size_t inside = 110 * 720 + 210;

  // One millisecond before the start, nothing is drawn.
  decoder.draw(frame, 2999);
  EXPECT_EQ(frame.data()[inside], 16) << "not due yet";
  decoder.draw(frame, 3000);
  // 235 * 255 + 128 = 60053, and 60053 >> 8 = 234.
  EXPECT_EQ(frame.data()[inside], 234) << "white, opaque: (235 * 255 + 128) >> 8";
  // Row 99, one row above the box, stays at the background.
  EXPECT_EQ(frame.data()[99 * 720 + 210], 16);
  EXPECT_EQ(decoder.units().size(), 1u);
  // At exactly the end time the unit is removed from the queue.
  decoder.draw(frame, 2000 + 1136);
  EXPECT_TRUE(decoder.units().empty()) << "ended";

  // A unit that does not fit the frame is kept but not drawn.
  ASSERT_EQ(decoder.addPacket(bytes.data(), bytes.size(), 2000), 1);
  FrameBuffer small;
  ASSERT_TRUE(small.setFormat(352, 288, kFormat420));
  std::memset(small.data(), 16, small.sizeBytes());
  decoder.draw(small, 3000);
  EXPECT_EQ(small.data()[110 * 352 + 210], 16);
  EXPECT_EQ(decoder.units().size(), 1u);
  // clear empties the queue even of a unit that has not yet ended.
  decoder.clear();
  EXPECT_TRUE(decoder.units().empty());
}

TEST(SubpictureDecoderTest, DisplayAreasBeyondTheFrameAreDropped) {
  // An area up to 4096 x 4096 would cost over 100 MB until its end.
  struct Case {
    const char* why;
    int32_t frameWidth, frameHeight;
    int32_t x1, y1, x2, y2;
    int expected;
  } cases[] = {
      {"the whole DVD frame", 720, 576, 0, 0, 719, 575, 1},
      {"wider than the frame", 352, 288, 0, 0, 352, 31, -1},
      {"taller than the frame", 352, 288, 0, 0, 63, 288, -1},
      {"starting right of the frame", 352, 288, 352, 0, 415, 31, -1},
      {"starting below the frame", 352, 288, 0, 288, 63, 319, -1},
      {"the largest area the commands can give", 720, 576, 0, 0, 4095, 4095, -1},
      {"small, in the frame's corner", 352, 288, 288, 256, 351, 287, 1},
      {"reaching past the edge: kept, the drawing skips it", 352, 288, 320, 0, 383, 31, 1},
  };
  // A unit is refused when its area is wider or taller than the frame or starts outside it. One
  // that fits in size and starts inside but reaches past the edge is kept: 0..352 is 353 wide
  // against 352 and gets -1, while 320..383 is 64 wide, starts inside and gets 1.
  for (const Case& c : cases) {
    SubpictureUnitBuilder b;
    b.x1 = c.x1, b.y1 = c.y1, b.x2 = c.x2, b.y2 = c.y2;
    // Every pixel is index 1, so the visible box is the whole area.
    b.pixels.assign(static_cast<size_t>(b.width()) * static_cast<size_t>(b.height()), 1);
    const std::vector<uint8_t> bytes = b.build();
    SubpictureDecoder decoder;
    // The size is set before the unit is added, because the area is checked when the packet
    // completes it.
    decoder.setFrameSize(c.frameWidth, c.frameHeight);
    EXPECT_EQ(decoder.addPacket(bytes.data(), bytes.size(), 1000), c.expected) << c.why;
  }
}

TEST(SubpictureDecoderTest, NewUnitsPushOutTheOldestBeyondTheLimit) {
  SubpictureUnitBuilder b;
  b.x2 = 63, b.y2 = 31;
  b.pixels.assign(64 * 32, 1);
  b.stopDelay = 0xFFFF;  // about 12 minutes: none ends while they are added
  const std::vector<uint8_t> bytes = b.build();
  SubpictureDecoder decoder;
  const size_t extra = 4;
  // Each unit starts 1 ms later than the one before, so startMs tells the order in which they were
  // added.
  for (size_t i = 0; i < SubpictureDecoder::kMaxUnits + extra; ++i)
    ASSERT_EQ(decoder.addPacket(bytes.data(), bytes.size(), 1000 + static_cast<int64_t>(i)), 1);
  ASSERT_EQ(decoder.units().size(), SubpictureDecoder::kMaxUnits);
  EXPECT_EQ(decoder.unitsPushedOut(), extra);
  // units() is newest first: the front is the last one added and the back is the oldest survivor,
  // number 4, so numbers 0 to 3 were pushed out.
  EXPECT_EQ(decoder.units().front().startMs,
            1000 + static_cast<int64_t>(SubpictureDecoder::kMaxUnits + extra - 1));
  EXPECT_EQ(decoder.units().back().startMs, 1000 + static_cast<int64_t>(extra))
      << "the oldest went first";
}

TEST(SubpictureDecoderTest, WithoutAPaletteColoursAreBlack) {
  // No palette was loaded, yet the unit is still converted, and Y, Cb and Cr all come out 0.
  const std::vector<uint8_t> bytes = subtitleBlock().build();
  SubpictureDecoder decoder;
  ASSERT_EQ(decoder.addPacket(bytes.data(), bytes.size(), 1), 1);
  const PlaneDescription p = decoder.units().front().picture2048->planes();
  EXPECT_EQ(p.y[0], 0);
  EXPECT_EQ(p.cb[0], 0);
  EXPECT_EQ(p.cr[0], 0);
}

}  // namespace
}  // namespace brivane
