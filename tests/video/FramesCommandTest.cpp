// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli frames: display-order yuv420p output of program and elementary streams, from the
// start and from a position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/TestPaths.h"
#include "tests/video/VideoFixtures.h"

namespace brivane::test {
namespace {

std::string run(const std::string& args, const std::string& outFile) {
  std::string log = outFile + ".log";
  std::string cmd = "'" + binDir() + "/brivane-cli' frames " + args + " > '" + log + "' 2>&1";
  int rc = std::system(cmd.c_str());
  auto text = readFile(log);
  return (rc == 0 ? "" : "failed: ") + std::string(text.begin(), text.end());
}

TEST(FramesCommand, WritesFramesLikeTheDecoder) {
  std::string dir = freshTempDir("frames");
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {{"mpeg1-vcd.mpg", 352, 288}, {"mpeg1.m1v", 352, 288}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = videoFixture(c.name);
    std::string out = dir + "/" + c.name + ".yuv";
    std::string log = run("'" + path + "' --out '" + out + "' --count 3 --verbose", out);
    ASSERT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_NE(log.find("frame 2 pts27MHz"), std::string::npos) << log;
    auto yuv = readFile(out);
    const size_t bytes = size_t(c.width) * c.height * 3 / 2;
    ASSERT_EQ(yuv.size(), 3 * bytes);
    auto ref = referenceDecode(path, c.name);
    ASSERT_GE(ref.size(), 3 * bytes);
    for (int i = 0; i < 3; ++i) {
      YuvFrame f{c.width, c.height,
                 std::vector<uint8_t>(yuv.begin() + i * bytes, yuv.begin() + (i + 1) * bytes)};
      EXPECT_GE(lumaPsnr(f, ref.data() + i * bytes), 50.0) << i;
    }
  }
}

TEST(FramesCommand, StartsFromAPositionWithWholePictures) {
  // Range decoding from the middle: every frame is one the full decode shows.
  std::string path = videoFixture("mpeg2-ps.mpg");
  auto d = openDecoder(path);
  ASSERT_TRUE(d);
  auto all = decodeAllFrames(*d);
  std::string dir = freshTempDir("frames-from");
  std::string out = dir + "/from.yuv";
  // The same iDCT function as the decoder above, for bit-exact frames.
  std::string log = run("'" + path + "' --out '" + out + "' --from 500pm --idct 0", out);
  ASSERT_EQ(log.find("failed"), std::string::npos) << log;
  auto yuv = readFile(out);
  const size_t bytes = all[0].data.size();
  ASSERT_GT(yuv.size(), 0u);
  ASSERT_EQ(yuv.size() % bytes, 0u);
  size_t n = yuv.size() / bytes;
  EXPECT_LT(n, all.size());
  for (size_t i = 0; i < n; ++i) {
    std::vector<uint8_t> frame(yuv.begin() + i * bytes, yuv.begin() + (i + 1) * bytes);
    // The last frames of the full decode are the same pictures.
    EXPECT_TRUE(frame == all[all.size() - n + i].data) << i;
  }
}

TEST(FramesCommand, TimeStampsMatchFfprobe) {
  // Every frame of whole movies: the time line starts at the first pack's
  // clock reference, 0 in these files as in ffprobe's, whose time stamps
  // (90 kHz) are committed beside the fixtures.
  std::string dir = freshTempDir("frames-pts");
  for (const char* name : {"mpeg2-ps.mpg", "mpeg1-vcd.mpg", "dvd-two-ac3.vob"}) {
    SCOPED_TRACE(name);
    std::string out = dir + "/" + name + ".yuv";
    std::string log = run("'" + videoFixture(name) + "' --out '" + out + "' --verbose", out);
    ASSERT_EQ(log.find("failed"), std::string::npos) << log;
    std::vector<long long> ours;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      // Diagnostics carry the program's prefix on stderr.
      const size_t at = line.find("frame ");
      long long frame = 0, pts = 0;
      if (at != std::string::npos &&
          std::sscanf(line.c_str() + at, "frame %lld pts27MHz %lld", &frame, &pts) == 2)
        ours.push_back(pts);
    }
    std::vector<long long> ffprobe;
    std::ifstream ref(fixtureDir() + "ref/" + name + ".pts");
    for (long long pts90kHz = 0; ref >> pts90kHz;) ffprobe.push_back(pts90kHz * 300);
    ASSERT_FALSE(ffprobe.empty());
    EXPECT_EQ(ours.size(), ffprobe.size());
    // The first frame that differs says where a drift begins.
    size_t i = 0;
    while (i < std::min(ours.size(), ffprobe.size()) && ours[i] == ffprobe[i]) ++i;
    if (i < std::min(ours.size(), ffprobe.size()))
      ADD_FAILURE() << "frame " << i << ": " << ours[i] << " ticks, ffprobe " << ffprobe[i];
  }
}

TEST(FramesCommand, RejectsBadArguments) {
  std::string dir = freshTempDir("frames-args");
  for (const char* args : {"", "x.mpg", "x.mpg --out o --count -1", "x.mpg --out o --from 1200",
                           "x.mpg --out o --idct fast", "missing.mpg --out o"}) {
    SCOPED_TRACE(args);
    EXPECT_NE(run(args, dir + "/o").find("failed"), std::string::npos);
  }
}

}  // namespace
}  // namespace brivane::test
