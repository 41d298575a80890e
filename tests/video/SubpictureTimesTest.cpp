// SPDX-License-Identifier: GPL-2.0-or-later
// Subpictures the decoder meets are drawn on the frames of their time, also from a range start.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ProgramStreamBuilder.h"
#include "tests/support/SubpictureUnitBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/video/VideoFixtures.h"

namespace brivane::test {
namespace {

constexpr size_t kPackBytes = 2048;  // the fixture's packs, as the vob muxer writes them

const uint8_t kPalette[64] = {0, 16, 128, 128,   // 0: black
                              0, 81, 90,  240};  // 1: red

uint64_t scrBaseOf(const uint8_t* pack) {
  return (static_cast<uint64_t>((pack[4] >> 3) & 7) << 30) |
         (static_cast<uint64_t>(pack[4] & 3) << 28) | (static_cast<uint64_t>(pack[5]) << 20) |
         (static_cast<uint64_t>((pack[6] >> 3) & 0x1F) << 15) |
         (static_cast<uint64_t>(pack[6] & 3) << 13) | (static_cast<uint64_t>(pack[7]) << 5) |
         ((pack[8] >> 3) & 0x1F);
}

uint32_t muxRateOf(const uint8_t* pack) {
  return (static_cast<uint32_t>(pack[10]) << 14) | (static_cast<uint32_t>(pack[11]) << 6) |
         (pack[12] >> 2);
}

// Whether the red block of the subtitle covers the frame's area 16..79 x 16..47.
bool showsSubtitle(const YuvFrame& f) {
  for (int y = 16; y < 48; ++y)
    for (int x = 16; x < 80; ++x)
      if (f.data[static_cast<size_t>(y) * f.width + x] != 81) return false;
  return true;
}

// Pictures (numbered as in the whole decode) that show the subtitle.
std::set<size_t> subtitledPictures(const std::vector<YuvFrame>& frames, size_t firstNumber) {
  std::set<size_t> shown;
  for (size_t i = 0; i < frames.size(); ++i)
    if (showsSubtitle(frames[i])) shown.insert(firstNumber + i);
  return shown;
}

TEST(SubpictureTimes, RangeStartShowsSubtitlesOnTheSamePictures) {
  // mpeg2-ps.mpg with one subtitle pack slipped in before the middle pack:
  // preparing a range start there reads it while going back for references.
  auto movie = readFile(videoFixture("mpeg2-ps.mpg"));
  ASSERT_EQ(movie.size() % kPackBytes, 0u);
  const size_t k = movie.size() / kPackBytes / 2;
  const uint8_t* before = movie.data() + k * kPackBytes;
  ASSERT_EQ(before[3], 0xBA);

  // The subtitle starts 20 ms after the 30th picture and lasts 125 ms
  // (11 units of 1024/90000 s): on pictures 31, 32 and 33 at 25 fps.
  auto plain = openDecoder(videoFixture("mpeg2-ps.mpg"));
  ASSERT_TRUE(plain);
  std::vector<int64_t> pts;
  auto all = decodeAllFrames(*plain, nullptr, &pts);
  ASSERT_GT(all.size(), 40u);
  const uint64_t start90kHz = static_cast<uint64_t>(pts[30] / 300) + 1800;

  SubpictureUnitBuilder unit;
  unit.x1 = 16, unit.x2 = 79, unit.y1 = 16, unit.y2 = 47;
  unit.pixels.assign(static_cast<size_t>(unit.width() * unit.height()), 1);
  unit.stopDelay = 11;
  Bytes payload = {0x20};
  append(payload, unit.build());
  Bytes pack = mpeg2Pack(scrBaseOf(before) - 1, 0, muxRateOf(before));
  append(pack, mpeg2Pes(0xBD, payload, start90kHz));
  std::vector<uint8_t> edited(movie.begin(),
                              movie.begin() + static_cast<ptrdiff_t>(k * kPackBytes));
  append(edited, pack);
  edited.insert(edited.end(), movie.begin() + static_cast<ptrdiff_t>(k * kPackBytes), movie.end());
  const std::string path = freshTempDir("subpicture-times") + "/subtitled.mpg";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(edited.data()),
             static_cast<std::streamsize>(edited.size()));

  auto whole = openDecoder(path, true, 0, 0x20, kPalette);
  ASSERT_TRUE(whole);
  auto wholeFrames = decodeAllFrames(*whole);
  const std::set<size_t> expected = {31, 32, 33};
  ASSERT_EQ(subtitledPictures(wholeFrames, 0), expected);

  auto ranged = openDecoder(path, false, 0, 0x20, kPalette);
  ASSERT_TRUE(ranged);
  VideoStartParams s;
  s.idctIndex = 0;
  s.pool = ranged->pool.get();
  s.rangeDecoding = 1;
  s.rangeStart = static_cast<int64_t>(k * kPackBytes + pack.size() + kPackBytes + 100);
  ASSERT_TRUE(ranged->decoder->start(s));
  auto rangeFrames = decodeAllFrames(*ranged);
  ASSERT_LT(rangeFrames.size(), wholeFrames.size());
  const size_t first = wholeFrames.size() - rangeFrames.size();
  ASSERT_LT(first, 31u) << "the range must begin before the subtitle";
  ASSERT_TRUE(rangeFrames[0].data == wholeFrames[first].data);
  EXPECT_EQ(subtitledPictures(rangeFrames, first), expected);
}

}  // namespace
}  // namespace brivane::test
