// SPDX-License-Identifier: GPL-2.0-or-later
// The Video CD module on a disc kept as a cue sheet and its raw image: the
// track read as its .DAT file holds it, and wrong images refused with why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/SectorReader.h"
#include "tests/plugins/ModuleHarness.h"
#include "tests/support/TestPaths.h"
#include "tests/tools/CliProcess.h"

namespace brivane::test {
namespace {

std::vector<unsigned char> readThrough(const MismRecord& m, const std::string& path) {
  std::vector<unsigned char> out;
  const MismHandle h = m.open(path.c_str());
  if (!h) return out;
  unsigned char buf[7000];
  while (uint32_t n = m.read(h, buf, sizeof buf)) out.insert(out.end(), buf, buf + n);
  m.close(h);
  return out;
}

TEST(VcdImage, TrackOfACueSheetReadsAsItsDatFile) {
  LoadedModule m("vcd");
  ASSERT_TRUE(m.ok());
  const std::string cue = fixtureDir() + "vcd-image.cue";
  const std::string bin = fixtureDir() + "vcd-image.bin";
  for (const std::string& path : {cue, cue + "#track=1", cue + "#title=1", bin, bin + "#track=1"}) {
    SCOPED_TRACE(path);
    uint32_t priority = 0;
    EXPECT_TRUE(m->canOpen(path.c_str(), &priority));
    EXPECT_EQ(priority, 5u);
    // The image holds the first 40 sectors of vcd.dat.
    const std::vector<unsigned char> got = readThrough(*m, path);
    mism::SectorReader dat;
    ASSERT_TRUE(dat.open((fixtureDir() + "vcd.dat").c_str()));
    std::vector<unsigned char> expected(40 * 2324);
    ASSERT_EQ(dat.read(expected.data(), static_cast<uint32_t>(expected.size())), expected.size());
    EXPECT_TRUE(got == expected);
  }
  uint32_t priority = 0;
  EXPECT_FALSE(m->canOpen((fixtureDir() + "missing.cue").c_str(), &priority));
  EXPECT_FALSE(m->canOpen((cue + "#track=x").c_str(), &priority));
  // An image with no cue sheet beside it says nothing of its tracks.
  const std::string lone = freshTempDir("vcd-lone") + "/disc.bin";
  std::filesystem::copy_file(bin, lone);
  EXPECT_FALSE(m->canOpen(lone.c_str(), &priority));
}

TEST(VcdImage, WrongImagesAreRefusedWithWhy) {
  LoadedModule m("vcd");
  ASSERT_TRUE(m.ok());
  const std::string dir = freshTempDir("vcd-image");
  const std::filesystem::path bin = fixtureDir() + "vcd-image.bin";
  auto sheet = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  const std::string vcdSheet =
      "FILE \"vcd.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
      "TRACK 02 MODE2/2352\nINDEX 01 00:00:22\n";
  struct Case {
    const char* what;
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {"the image is missing", sheet("missing.cue", vcdSheet),
       "The cue sheet names vcd.bin, which is not there."},
      {"audio tracks only",
       sheet("audio.cue", "FILE vcd.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
       "The cue sheet lists only audio tracks: it is the image of an audio CD, not of a Video CD."},
      {"a track the disc does not have", fixtureDir() + "vcd-image.cue#track=2",
       "The image of " + fixtureDir() +
           "vcd-image.cue holds no MPEG track 2 (MPEGAV/AVSEQ02.DAT or MPEG2/AVSEQ02.MPG)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MismStreamList list{};
    EXPECT_EQ(m->getStreams(&list, c.path.c_str()), MISM_FAILED);
    ASSERT_NE(m->lastError(), nullptr);
    EXPECT_EQ(std::string(m->lastError()), c.why);
    EXPECT_EQ(m->open(c.path.c_str()), 0u);
  }
  // The image cut short inside its second track.
  std::filesystem::copy_file(bin, dir + "/vcd.bin");
  std::filesystem::resize_file(dir + "/vcd.bin", std::filesystem::file_size(bin) - 1000);
  MismStreamList list{};
  EXPECT_EQ(m->getStreams(&list, sheet("cut.cue", vcdSheet).c_str()), MISM_FAILED);
  EXPECT_STREQ(m->lastError(),
               "vcd.bin ends inside track 2 of the cue sheet: the image is cut short.");
}

TEST(VcdImage, VcdimagerDiscsRipAsTheirDatFiles) {
  // Images laid out by vcdimager, not by us: the rip of the disc's MPEG track
  // must be the rip of the .DAT file made from the same movie.
  const std::string dir = freshTempDir("vcd-image-rip");
  struct Case {
    const char* cue;
    const char* dat;
  };
  for (const Case& c : {Case{"vcd-disc.cue", "vcd.dat"}, Case{"svcd-disc.cue", "svcd.dat"}}) {
    SCOPED_TRACE(c.cue);
    const std::string image = dir + "/" + c.cue + "-", file = dir + "/" + c.dat + "-";
    const CliRun a = runCli({"rip", "-q", "--out", image, fixtureDir() + c.cue});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const CliRun b = runCli({"rip", "-q", "--out", file, fixtureDir() + c.dat});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    std::ifstream x(image + "0.wav", std::ios::binary), y(file + "0.wav", std::ios::binary);
    const std::string fromImage{std::istreambuf_iterator<char>(x), {}};
    const std::string fromFile{std::istreambuf_iterator<char>(y), {}};
    EXPECT_GT(fromImage.size(), 44100u * 4);  // over a second of sound
    EXPECT_TRUE(fromImage == fromFile);
  }
}

}  // namespace
}  // namespace brivane::test
