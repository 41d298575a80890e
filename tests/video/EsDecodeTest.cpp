// Decoding video elementary streams and comparing with ffmpeg's decode, frame by frame.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/video/EsDecoding.h"

namespace brivane::test {
namespace {

TEST(EsDecode, DevFiles) {
  // The variable holds one stream path. The test is skipped when it is unset.
  const char* list = std::getenv("BRIVANE_DEV_ES");
  if (!list) GTEST_SKIP();
  std::string path = list;
  auto es = readFile(path);
  auto frames = decodeElementaryStream(es);
  // Under the name dev this looks for ref/dev.yuv first, else runs ffmpeg.
  auto ref = referenceDecode(path, "dev");
  ASSERT_FALSE(frames.empty());
  // The reference is cut into chunks the size of the first decoded frame.
  size_t frameBytes = frames[0].data.size();
  EXPECT_EQ(frames.size(), ref.size() / frameBytes);
  double total = 0;
  // Stops at whichever runs out first, decoded frames or whole reference frames.
  for (size_t i = 0; i < frames.size() && (i + 1) * frameBytes <= ref.size(); ++i) {
    double p = lumaPsnr(frames[i], ref.data() + i * frameBytes);
    total += p;
    std::printf("frame %zu: %.2f dB\n", i, p);
  }
  if (const char* dump = std::getenv("BRIVANE_DEV_DUMP")) {
    FILE* f = std::fopen(dump, "wb");
    for (auto& fr : frames) std::fwrite(fr.data.data(), 1, fr.data.size(), f);
    std::fclose(f);
  }
  // Divides by every decoded frame, including any the loop did not compare.
  std::printf("average %.2f\n", total / frames.size());
}

}  // namespace
}  // namespace brivane::test
