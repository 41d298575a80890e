// SPDX-License-Identifier: GPL-2.0-or-later
// CD images read by outside programs: cdrdao takes the sheet, bchunk cuts the
// tracks out again and their samples laid end to end are the inputs laid end
// to end. And every way a job can fail leaves nothing under the final names.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "burner/CdAudio.h"
#include "burner/CdAudioDecoder.h"
#include "burner/ImageWriter.h"
#include "tests/burner/BurnerTestFiles.h"
#include "tests/support/TestPaths.h"

using namespace brivane::burner;
using namespace brivane::test;
namespace fs = std::filesystem;

namespace {

struct ToolRun {
  int code;
  std::string out;
};

// stderr is merged into out. A command that does not exit normally gets code -1.
ToolRun run(const std::string& command) {
  ToolRun r{-1, {}};
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// command -v exits with 0 only when the program is found.
bool have(const char* program) {
  return run(std::string("command -v ") + program + " >/dev/null").code == 0;
}

// Decodes with the same decoder the writer uses, 4096 frames per read at 4 bytes each, giving the
// reference CD audio.
std::vector<uint8_t> decodedBytes(const std::string& path) {
  CdAudioDecoder d;
  EXPECT_TRUE(d.open(path)) << d.error();
  std::vector<uint8_t> out;
  std::vector<int16_t> block(8192);
  long n;
  while ((n = d.read(block.data(), 4096)) > 0) {
    const auto* b = reinterpret_cast<const uint8_t*>(block.data());
    out.insert(out.end(), b, b + n * 4);
  }
  return out;
}

// Three files whose lengths are not whole sectors: CD format, 48 kHz and
// CD format again.
struct Project {
  std::string dir;
  std::vector<DiscSource> files;
  std::vector<uint8_t> sound;  // the inputs laid end to end, as CD audio
  // The frame within sound at which each file begins.
  std::vector<int64_t> fileStartFrames;
};

Project makeProject() {
  Project p;
  p.dir = freshTempDir("image");
  // Seeds 1, 2 and 3 make each file's samples differ from the others'.
  writeBytes(p.dir + "/Opening.wav", wavFile({}, rampStereo(5 * 44100 + 123, 1)));
  writeBytes(p.dir + "/Chase.wav", wavFile({.rate = 48000}, rampStereo(6 * 48000 + 7, 2)));
  writeBytes(p.dir + "/End titles.wav", wavFile({}, rampStereo(4 * 44100 + 900, 3)));
  for (const char* name : {"Opening.wav", "Chase.wav", "End titles.wav"}) {
    p.files.push_back({p.dir + "/" + name, ""});
    // Recorded before appending, so it is the frames so far. The second file starts at 5 * 44100 +
    // 123 = 220623.
    p.fileStartFrames.push_back(static_cast<int64_t>(p.sound.size() / 4));
    // Chase is resampled, so its length comes from decoding and not from 6 * 48000 + 7.
    auto bytes = decodedBytes(p.dir + "/" + name);
    p.sound.insert(p.sound.end(), bytes.begin(), bytes.end());
  }
  return p;
}

}  // namespace

TEST(ImageWriter, OutsideReadersTakeTheImageAndGiveBackTheInputs) {
  Project p = makeProject();
  ImageRequest request;
  request.files = p.files;
  request.cuePath = p.dir + "/out/disc.cue";
  request.discTitle = "The Movie";
  // A fresh folder, so that afterwards it holds only what the writer made.
  fs::create_directory(p.dir + "/out");
  std::vector<std::string> done;
  DiscProgress progress;
  progress.fileDone = [&](const std::string& path, const std::string& error) {
    done.push_back(path + (error.empty() ? "" : ": " + error));
  };
  JobResult r = writeImage(request, progress);
  ASSERT_TRUE(r.ok) << r.message;
  // fileDone is called once per file, in input order, with no error.
  EXPECT_EQ(done, (std::vector<std::string>{p.files[0].path, p.files[1].path, p.files[2].path}));
  EXPECT_EQ(std::distance(fs::directory_iterator(p.dir + "/out"), fs::directory_iterator{}), 2)
      << "nothing but the sheet and the image";

  const auto cueBytes = readBytes(request.cuePath);
  const std::string cue(cueBytes.begin(), cueBytes.end());
  EXPECT_NE(cue.find("FILE \"disc.bin\" BINARY\n"), std::string::npos) << cue;
  EXPECT_NE(cue.find("TITLE \"The Movie\"\n"), std::string::npos) << cue;
  EXPECT_NE(cue.find("TITLE \"End titles\"\n"), std::string::npos) << cue;
  auto bin = readBytes(p.dir + "/out/disc.bin");
  ASSERT_EQ(bin.size() % kSectorBytes, 0u);
  ASSERT_GE(bin.size(), p.sound.size());
  // The sound sits at the very start of the image with nothing between the files.
  EXPECT_TRUE(std::equal(p.sound.begin(), p.sound.end(), bin.begin()));
  EXPECT_TRUE(std::all_of(bin.begin() + static_cast<long>(p.sound.size()), bin.end(),
                          [](uint8_t b) { return b == 0; }))
      << "only the end is padded, with silence";

  if (have("cdrdao")) {
    // cdrdao finds the .bin from the folder it runs in.
    ToolRun toc = run("cd '" + p.dir + "/out' && cdrdao show-toc disc.cue");
    EXPECT_EQ(toc.code, 0) << toc.out;
    EXPECT_NE(toc.out.find("TRACK  3"), std::string::npos) << toc.out;
    // The pregap before the first track only; the tracks back to back.
    EXPECT_EQ(toc.out.find("PREGAP"), toc.out.rfind("PREGAP")) << toc.out;
    for (int64_t start : p.fileStartFrames)
      EXPECT_NE(toc.out.find("START  " + msf(150 + (start + 294) / 588)), std::string::npos)
          << toc.out;
    ToolRun test = run("cd '" + p.dir + "/out' && cdrdao read-test disc.cue");
    EXPECT_EQ(test.code, 0) << test.out;
  } else {
    ADD_FAILURE() << "cdrdao is not installed (tools/install-deps.sh installs it)";
  }

  if (have("bchunk")) {
    // bchunk -w writes track01.wav, track02.wav and so on into p.dir, named from the prefix track.
    ToolRun cut = run("cd '" + p.dir + "' && bchunk -w out/disc.bin out/disc.cue track");
    ASSERT_EQ(cut.code, 0) << cut.out;
    std::vector<uint8_t> joined;
    std::vector<int64_t> trackStarts;
    for (int t = 1; t <= 3; ++t) {
      char name[32];
      std::snprintf(name, sizeof name, "/track%02d.wav", t);
      auto wav = readBytes(p.dir + name);
      ASSERT_GT(wav.size(), 44u) << name;
      trackStarts.push_back(static_cast<int64_t>(joined.size() / 4));
      // Samples only, after the 44-byte header.
      joined.insert(joined.end(), wav.begin() + 44, wav.end());
    }
    ASSERT_GE(joined.size(), p.sound.size());
    EXPECT_TRUE(std::equal(p.sound.begin(), p.sound.end(), joined.begin()))
        << "the tracks laid end to end are the inputs laid end to end";
    for (size_t i = 0; i < 3; ++i)
      EXPECT_LE(std::abs(trackStarts[i] - p.fileStartFrames[i]), int64_t{kSamplesPerSector})
          << "track " << i + 1 << " starts within a frame of its file";
  } else {
    ADD_FAILURE() << "bchunk is not installed (tools/install-deps.sh installs it)";
  }
}

TEST(ImageWriter, AFailedJobLeavesNothingUnderTheFinalNames) {
  Project p = makeProject();
  // Shared with the writer through progress.cancel. It is reset before each case because the
  // cancelled case sets it.
  std::atomic<bool> cancel{false};
  struct Case {
    const char* what;
    std::function<void(ImageRequest&)> setup;
    const char* reason;
  } cases[] = {
      {"longer than the disc", [](ImageRequest& r) { r.capacitySectors = 1000; },
       "but the disc holds"},
      {"a file vanished since it was added",
       [&](ImageRequest& r) {
         // gone.wav is never written.
         r.files.push_back({p.dir + "/gone.wav", ""});
       },
       "gone.wav"},
      {"a file that is not sound",
       [&](ImageRequest& r) {
         writeBytes(p.dir + "/notes.mp3", std::vector<uint8_t>(3000, 'x'));
         // Placed in the middle of the list, so the job fails after it has already started on
         // other files.
         r.files.insert(r.files.begin() + 1, {p.dir + "/notes.mp3", ""});
       },
       "neither a WAV file nor MPEG audio"},
      {"cancelled", [&](ImageRequest&) { cancel = true; }, "Cancelled"},
      {"a name a sheet cannot hold",
       [&](ImageRequest& r) { r.cuePath = p.dir + "/out/say \"cheese\".cue"; }, "cannot be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // out is emptied and made again for each case, so leftovers from one case cannot affect the
    // next.
    fs::remove_all(p.dir + "/out");
    fs::create_directory(p.dir + "/out");
    cancel = false;
    ImageRequest request;
    request.files = p.files;
    request.cuePath = p.dir + "/out/disc.cue";
    c.setup(request);
    DiscProgress progress;
    progress.cancel = &cancel;
    JobResult r = writeImage(request, progress);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
    // Neither the final files nor any temporary file may remain in out.
    EXPECT_TRUE(fs::is_empty(p.dir + "/out")) << "no file and no temporary file is left";
  }
}

TEST(ImageWriter, ExistingFilesAreKeptUnlessReplacingWasAsked) {
  Project p = makeProject();
  ImageRequest request;
  request.files = {p.files[0]};
  request.cuePath = p.dir + "/disc.cue";
  // A 3-byte file already holds the image's name.
  writeBytes(p.dir + "/disc.bin", {'o', 'l', 'd'});
  JobResult r = writeImage(request, {});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("disc.bin already exists"), std::string::npos) << r.message;
  EXPECT_EQ(readBytes(p.dir + "/disc.bin").size(), 3u);
  // The refusal comes before the sheet is written, and the old image keeps its 3 bytes.
  EXPECT_FALSE(fs::exists(p.dir + "/disc.cue"));

  request.overwrite = true;
  r = writeImage(request, {});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_GT(readBytes(p.dir + "/disc.bin").size(), 3u);
  EXPECT_TRUE(fs::exists(p.dir + "/disc.cue"));
}

TEST(ImageWriter, UndecodableFilesAreLeftOutWhenAskedAndNamed) {
  Project p = makeProject();
  ImageRequest request;
  request.files = {p.files[0], {p.dir + "/missing.wav", ""}, p.files[2]};
  request.cuePath = p.dir + "/disc.cue";
  // With skipUndecodable, a file that cannot be decoded is reported and left out rather than
  // failing the job.
  request.skipUndecodable = true;
  std::vector<std::string> errors;
  DiscProgress progress;
  progress.fileDone = [&](const std::string& path, const std::string& error) {
    if (!error.empty()) errors.push_back(path);
  };
  JobResult r = writeImage(request, progress);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.leftOut, std::vector<std::string>{p.dir + "/missing.wav"});
  EXPECT_EQ(errors, r.leftOut);
  // Only the two readable files become tracks.
  EXPECT_EQ(r.layout.tracks.size(), 2u);
}

TEST(ImageWriter, AFullDiskFailsTheJobAndLeavesNothing) {
  // The file-size limit stands in for a full disk: a write past it fails
  // as one past the disk's end does. In a child, so the limit stays there.
  Project p = makeProject();
  // The limit is set only in the child, so the parent and the later tests keep writing normally.
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 200000 bytes is far below the roughly 15 seconds of CD audio, about 2.6 MB, that the image
    // needs.
    rlimit limit{200000, 200000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ImageRequest request;
    request.files = p.files;
    request.cuePath = p.dir + "/disc.cue";
    JobResult r = writeImage(request, {});
    // The message must begin with this text, not merely contain it.
    bool said = r.message.find("cannot write " + p.dir + "/disc.bin: File too large") == 0;
    ::_exit(!r.ok && said ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child exits with 0 only if the job failed with that message.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Only the .wav inputs may remain: no image, no sheet and no temporary file.
  for (const auto& e : fs::directory_iterator(p.dir))
    EXPECT_EQ(e.path().extension(), ".wav") << e.path();
}
