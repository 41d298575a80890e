// SPDX-License-Identifier: GPL-2.0-or-later
// Output frames of interlaced and soft-pulldown material follow the displayed field order, checked
// field by field.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/video/VideoFixtures.h"

namespace brivane::test {
namespace {

// Luma PSNR of one field (parity 0 top, 1 bottom) of frame against a reference frame.
double fieldPsnr(const YuvFrame& frame, const uint8_t* ref, int parity) {
  double se = 0;
  size_t n = 0;
  for (int y = parity; y < frame.height; y += 2)
    for (int x = 0; x < frame.width; ++x) {
      double d = double(frame.data[size_t(y) * frame.width + x]) - ref[size_t(y) * frame.width + x];
      se += d * d;
      ++n;
    }
  return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

struct FieldSource {
  int top, bottom;  // the coded picture (display order) each field comes from
};

void expectFields(const std::string& name, const std::vector<FieldSource>& expected,
                  bool film = false) {
  SCOPED_TRACE(name);
  std::string path = videoFixture(name);
  auto d = openDecoder(path, false);
  ASSERT_TRUE(d);
  VideoStartParams s;
  s.idctIndex = 0;
  s.film = film ? 1 : 0;
  s.pool = d->pool.get();
  ASSERT_TRUE(d->decoder->start(s));
  std::vector<int32_t> structures;
  auto frames = decodeAllFrames(*d, &structures, nullptr, expected.size());
  auto ref = referenceDecode(path, name);
  ASSERT_GE(frames.size(), expected.size());
  size_t bytes = frames[0].data.size();
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_LE((std::max(expected[i].top, expected[i].bottom) + 1) * bytes, ref.size());
    EXPECT_GE(fieldPsnr(frames[i], ref.data() + expected[i].top * bytes, 0), 50.0);
    EXPECT_GE(fieldPsnr(frames[i], ref.data() + expected[i].bottom * bytes, 1), 50.0);
    // Film frames are progressive (2); interlaced output is 1, or 4 for a repeated field's frame.
    EXPECT_EQ(structures[i] == 2, film);
  }
}

TEST(FieldOrder, BottomFieldFirstTakesTheTopFieldOfThePreviousPicture) {
  // The first frame after a start takes both fields from the first picture.
  expectFields("mpeg2-bff.m2v", {{0, 0}, {0, 1}, {1, 2}, {2, 3}});
}

TEST(FieldOrder, SoftPulldownRepeatsFieldsAsDisplayed) {
  // (top_field_first, repeat_first_field) per picture: (1,1) (0,0) (0,1) (1,0):
  // ten fields make five frames.
  expectFields("mpeg2-pulldown.m2v", {{0, 0}, {0, 1}, {1, 2}, {2, 2}, {3, 3}});
}

TEST(FieldOrder, FilmModeHandsOutEachCodedFrameOnce) {
  std::string path = videoFixture("mpeg2-pulldown.m2v");
  auto d = openDecoder(path, false);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->decoder->getInfo().outputFrameRateCode, 1);  // recognised as film
  expectFields("mpeg2-pulldown.m2v", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, true);
  VideoStartParams s;
  s.idctIndex = 0;
  s.film = 1;
  s.pool = d->pool.get();
  ASSERT_TRUE(d->decoder->start(s));
  FrameBuffer* f = nullptr;
  ASSERT_TRUE(d->decoder->getFrame(f));
  // 1.25 frame periods of 29.97 fps, in 0.1 ms.
  EXPECT_EQ(f->durationTenthMs, static_cast<int32_t>(1001.0 / 30000.0 * 12500));
  f->release();
}

}  // namespace
}  // namespace brivane::test
