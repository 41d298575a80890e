// SPDX-License-Identifier: GPL-2.0-or-later
// The AVI module as the host runs it: files of every kind of stream read back
// by ffprobe, ffmpeg and mediainfo, and their indexes walked chunk by chunk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/OutputJob.h"
#include "engine/OutputPluginHost.h"
#include "plugins/avi/AviModule.h"
#include "tests/plugins/avi/RiffWalk.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

using namespace avi;

// Runs the command through the shell with stderr merged into stdout and returns everything it
// printed, so any warning counts as output; returns "(cannot run)" if popen fails.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "(cannot run)";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A picture that changes from one to the next, in the job's format.
class TestPictures : public OutputPictureSource {
 public:
  TestPictures(uint32_t w, uint32_t h, uint32_t format, int count)
      : m_w(w), m_h(h), m_format(format), m_count(count) {}
  // Returns false once m_count pictures have been given. The size follows the format: 4 bytes a
  // pixel for RGB32, 2 for YUY2, and otherwise a full plane plus two quarter planes, so 320x240
  // gives 76800 + 2*160*120 = 115200 bytes.
  bool next(const uint8_t** data, uint32_t* size) override {
    if (m_at >= m_count) return false;
    // Counted per delivered picture and never reset, so a job that reads every picture twice ends
    // with twice the count.
    ++fetched;
    const size_t pixels = size_t{m_w} * m_h;
    const size_t bytes = m_format == MOSM_FORMAT_RGB32  ? pixels * 4
                         : m_format == MOSM_FORMAT_YUY2 ? pixels * 2
                                                        : pixels + 2 * (m_w / 2) * (m_h / 2);
    // The bytes start at 128, and the first w*h of them get a ramp shifted by 3 per picture,
    // wrapping at 256, so consecutive pictures differ. In YV12 only the luma plane changes; in
    // RGB32 only the first quarter of the bytes does.
    m_buf.assign(bytes, 128);
    for (size_t i = 0; i < pixels && i < bytes; ++i)
      m_buf[i] = static_cast<uint8_t>((i % m_w) * 2 + static_cast<size_t>(m_at) * 3);
    ++m_at;
    *data = m_buf.data();
    *size = static_cast<uint32_t>(bytes);
    return true;
  }
  // Starts the pictures over but leaves fetched alone, so a second pass adds to the first pass's
  // count.
  bool rewind() override {
    m_at = 0;
    return true;
  }
  int fetched = 0;

 private:
  uint32_t m_w, m_h, m_format;
  int m_count, m_at = 0;
  std::vector<uint8_t> m_buf;
};

// A tone; it ends after `frames` sample frames.
class TestSound : public OutputSoundSource {
 public:
  explicit TestSound(uint32_t rate, uint64_t frames = UINT64_MAX) : m_rate(rate), m_end(frames) {}
  uint32_t fetch(uint32_t frames, const uint8_t** data) override {
    // Clamps the request to the frames left before m_end, so the source returns 0 once the tone
    // has ended; with the default UINT64_MAX it never ends.
    frames = static_cast<uint32_t>(std::min<uint64_t>(frames, m_end - m_at));
    // Two int16 samples per frame: both channels carry the same 440 Hz sine at amplitude 8000. The
    // returned pointer stays valid only until the next fetch.
    m_buf.resize(size_t{frames} * 2);
    for (uint32_t i = 0; i < frames; ++i, ++m_at)
      m_buf[2 * i] = m_buf[2 * i + 1] =
          static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * m_at / m_rate));
    *data = reinterpret_cast<const uint8_t*>(m_buf.data());
    return frames;
  }
  bool rewind() override {
    m_at = 0;
    return true;
  }

 private:
  uint32_t m_rate;
  uint64_t m_end;
  uint64_t m_at = 0;
  std::vector<int16_t> m_buf;
};

// The settings block of a choice: a video encoder by name ("" uncompressed)
// with options, an audio encoder by name ("" PCM) at kbps.
std::vector<uint8_t> choice(const std::string& video, const std::string& options,
                            const std::string& audio, uint32_t kbps, uint32_t rate = 48000) {
  // Starts from uncompressed video, then chooses the installed compressor whose encoderName equals
  // video, copying the options into all three of its state slots. For audio it picks the format
  // whose average byte rate is kbps*125 (128 kbps gives 16000 bytes a second); if several match,
  // the last one wins, and if none matches the audio choice is left unset.
  ModuleState s;
  s.installed = installedCompressors();
  chooseUncompressedVideo(s);
  for (auto& c : s.installed)
    if (c.encoderName == video) {
      c.state[0] = c.state[1] = c.state[2] = options;
      s.chosen = c;
    }
  for (const auto& d : audioDrivers(rate, 2))
    for (const auto& f : d.formats)
      if (d.encoderName == audio && formatAvgBytes(f.bytes) == kbps * 125) {
        s.chosenAudio = f.bytes;
        s.chosenDriver = d.id;
      }
  return buildSettingsBlock(s);
}

struct Job {
  OutputJobRequest request;
  std::vector<uint8_t> settings;
  int frames = 50;
  uint64_t soundFrames = UINT64_MAX;
};

// Loads the plugin afresh for every job and returns a default result unless it offers exactly one
// output type. The settings are set before the job runs, and the job always gets a tone at the
// request's sample rate.
OutputJobResult runJob(const Job& j, TestPictures* pictures = nullptr) {
  OutputPluginHost host;
  EXPECT_TRUE(host.loadOne(test::pluginDir() + "/avi.mosm.plugin"));
  if (host.typeCount() != 1) return {};
  host.setSettings(0, j.settings);
  TestPictures own(j.request.width, j.request.height, j.request.pictureFormat, j.frames);
  TestSound sound(j.request.samplesPerSecond, j.soundFrames);
  return runOutputJob(host, 0, j.request, pictures ? *pictures : own, &sound, {}, nullptr);
}

OutputJobRequest request(const std::string& path, uint32_t format, bool sound, uint32_t w = 320,
                         uint32_t h = 240) {
  OutputJobRequest s;
  s.outputPath = path;
  s.width = w;
  s.height = h;
  s.pictureFormat = format;
  s.hasSound = sound;
  return s;
}

// A value of -1 or an empty string means ffprobe did not report it.
struct Probed {
  std::string videoTag, audioCodec;
  long frames = -1;
  double videoSeconds = -1, audioSeconds = -1;
};

// The JSON is parsed without exceptions, so unreadable output is a test failure instead of a
// crash. ffprobe writes its numbers as JSON strings, which is why they go through stod, and every
// stream that is not video is taken as the sound stream.
Probed probe(const std::string& path) {
  const std::string out =
      run("ffprobe -v error -count_frames -show_entries "
          "stream=codec_type,codec_name,codec_tag_string,nb_read_frames,duration -of json '" +
          path + "'");
  Probed p;
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) {
    ADD_FAILURE() << out;
    return p;
  }
  for (const auto& s : j["streams"]) {
    const auto num = [&](const char* k) {
      return s.contains(k) ? std::stod(s[k].get<std::string>()) : -1.0;
    };
    if (s["codec_type"] == "video") {
      p.videoTag = s["codec_tag_string"];
      p.frames = static_cast<long>(num("nb_read_frames"));
      p.videoSeconds = num("duration");
    } else {
      p.audioCodec = s["codec_name"];
    }
  }
  // AVI gives sound no duration of its own: the end of its last packet.
  const std::string packets =
      run("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time -of "
          "csv=p=0 '" +
          path + "'");
  // Sound length is the largest pts+duration over all packets, so a last packet at 1.968 s lasting
  // 0.032 s gives 2.0. Lines that do not parse as two numbers, such as N/A, are skipped.
  double start = 0, length = 0;
  for (size_t at = 0; at < packets.size();) {
    size_t end = packets.find('\n', at);
    if (end == std::string::npos) end = packets.size();
    if (std::sscanf(packets.substr(at, end - at).c_str(), "%lf,%lf", &start, &length) == 2)
      p.audioSeconds = std::max(p.audioSeconds, start + length);
    at = end + 1;
  }
  return p;
}

// Decodes every stream to a null output; an empty string means the decoder printed no errors.
std::string decodeErrors(const std::string& path) {
  return run("ffmpeg -nostdin -v error -i '" + path + "' -f null -");
}

void expectSoundIndexes(const test::AviLayout& a, const std::string& path) {
  EXPECT_EQ(a.error, "") << path;
  // gtest streams the message only when the check fails, so front() is called only when the list
  // is not empty.
  EXPECT_TRUE(a.indexFaults.empty()) << path << ": " << a.indexFaults.front();
  // Loops over zero or one position: only the first movi list must start on a 2048-byte boundary.
  for (uint64_t movi : a.moviPositions.empty() ? std::vector<uint64_t>{}
                                               : std::vector<uint64_t>{a.moviPositions[0]})
    EXPECT_EQ(movi % 2048, 0u) << "first movi list of " << path;
}

// Each case writes 50 pictures, which the checks expect to last 2.0 s. The matching idx1 and chunk
// counts show the legacy index lists every chunk of a single RIFF part.
TEST(AviModule, EachCodecMakesAFileOthersRead) {
  struct Case {
    const char* what;
    uint32_t format;
    const char* video;
    const char* options;
    const char* audio;  // "" PCM, nullptr no sound
    uint32_t kbps;
    const char* tag;
    const char* audioCodec;
    uint32_t width = 320, height = 240;
  };
  const Case cases[] = {
      {"uncompressed YV12, PCM", MOSM_FORMAT_YV12, "", "", "", 0, "YV12", "pcm_s16le"},
      {"uncompressed YUY2, no sound", MOSM_FORMAT_YUY2, "", "", nullptr, 0, "YUY2", ""},
      // Pictures past half the writer's buffer go to the file directly,
      // between sound chunks that are gathered.
      {"uncompressed YUY2 of 720x576, PCM", MOSM_FORMAT_YUY2, "", "", "", 0, "YUY2", "pcm_s16le",
       720, 576},
      {"uncompressed bottom-up RGB, PCM", MOSM_FORMAT_RGB32, "", "", "", 0, "[0][0][0][0]",
       "pcm_s16le"},
      {"MPEG-4 Part 2, MP3", MOSM_FORMAT_YV12, "mpeg4", "b=600k", "libmp3lame", 128, "FMP4", "mp3"},
      {"MS-MPEG4 v2, MP2", MOSM_FORMAT_YV12, "msmpeg4v2", "", "mp2", 192, "MP42", "mp2"},
      {"H.264, AC-3", MOSM_FORMAT_YV12, "libx264", "preset=ultrafast", "ac3", 192, "H264", "ac3"},
      {"JPEG-LS from bottom-up RGB pictures, no sound", MOSM_FORMAT_RGB32, "jpegls", "", nullptr, 0,
       "MJLS", ""},
  };
  const std::string dir = test::freshTempDir("avi-codecs");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job j;
    // A counter in the name gives every case its own file.
    j.request = request(dir + "/out" + std::to_string(n++) + ".avi", c.format, c.audio != nullptr,
                        c.width, c.height);
    j.settings = choice(c.video, c.options, c.audio ? c.audio : "", c.kbps);
    const OutputJobResult r = runJob(j);
    ASSERT_EQ(r.code, MOSM_COMPILE_DONE) << r.message;
    const Probed p = probe(j.request.outputPath);
    EXPECT_EQ(p.videoTag, c.tag);
    EXPECT_EQ(p.frames, 50);
    EXPECT_NEAR(p.videoSeconds, 2.0, 0.04);
    if (c.audio) {
      EXPECT_EQ(p.audioCodec, c.audioCodec);
      // The encoders' own delay and padding come on top of the range.
      EXPECT_NEAR(p.audioSeconds, 2.0, 0.1);
    }
    EXPECT_EQ(decodeErrors(j.request.outputPath), "");
    const auto a = test::walkAvi(j.request.outputPath);
    expectSoundIndexes(a, j.request.outputPath);
    EXPECT_EQ(a.riffKinds, std::vector<std::string>{"AVI "});
    EXPECT_TRUE(a.hasIdx1);
    EXPECT_EQ(a.idx1Entries, a.chunks.size());
    EXPECT_EQ(a.dmlhTotalFrames, 50u);
  }
}

// The environment variable lowers the RIFF part limit to 1,000,000 bytes. 4000 pictures of 16x16
// YV12 (384 bytes each) plus 160 s of 8000 Hz stereo sound (5.12 MB) therefore spill into AVIX
// parts.
TEST(AviModule, FilesPastThePartLimitContinueInAvixParts) {
  const std::string dir = test::freshTempDir("avi-parts");
  Job j;
  j.request = request(dir + "/long.avi", MOSM_FORMAT_YV12, true, 16, 16);
  j.request.samplesPerSecond = 8000;
  j.frames = 4000;
  j.settings = choice("", "", "", 0, 8000);
  setenv("BRIVANE_TEST_AVI_RIFF_LIMIT", "1000000", 1);
  const OutputJobResult r = runJob(j);
  // Unset before the ASSERT below, so a failing job does not leave the limit on for later tests.
  unsetenv("BRIVANE_TEST_AVI_RIFF_LIMIT");
  ASSERT_EQ(r.code, MOSM_COMPILE_DONE) << r.message;

  const auto a = test::walkAvi(j.request.outputPath);
  expectSoundIndexes(a, j.request.outputPath);
  ASSERT_GE(a.riffKinds.size(), 2u);
  EXPECT_EQ(a.riffKinds[0], "AVI ");
  EXPECT_EQ(a.riffKinds[1], "AVIX");
  // idx1 covers the first part only; the standard indexes cover all, none
  // with more than 3072 entries.
  EXPECT_LT(a.idx1Entries, a.chunks.size());
  EXPECT_EQ(a.standardIndexEntries[0] + a.standardIndexEntries[1], a.chunks.size());
  // Stream 0's standard indexes list exactly one entry per picture.
  EXPECT_EQ(a.standardIndexEntries[0], 4000u);
  EXPECT_GE(a.superIndexEntries[0], 2u);
  EXPECT_LE(a.maxEntriesInOneIndex, 3072u);
  // avih counts only the pictures of the first RIFF part, while dmlh and the video strh length
  // count them all.
  EXPECT_LT(a.avihTotalFrames, 4000u);
  EXPECT_EQ(a.dmlhTotalFrames, 4000u);
  EXPECT_EQ(a.videoLength, 4000u);

  const Probed p = probe(j.request.outputPath);
  EXPECT_EQ(p.frames, 4000);
  // 4000 pictures at the 2-second-per-50 rate of the first test make 160 s.
  EXPECT_NEAR(p.audioSeconds, 160.0, 0.05);
  EXPECT_EQ(decodeErrors(j.request.outputPath), "");
  EXPECT_NE(run("mediainfo '" + j.request.outputPath + "'").find("OpenDML"), std::string::npos);
}

TEST(AviModule, TwoPassSeesEveryPictureTwiceAndWritesOnce) {
  const std::string dir = test::freshTempDir("avi-twopass");
  Job j;
  j.request = request(dir + "/twopass.avi", MOSM_FORMAT_YV12, true);
  j.request.twoPass = true;
  j.settings = choice("mpeg4", "b=300k", "libmp3lame", 128);
  TestPictures pictures(320, 240, MOSM_FORMAT_YV12, 50);
  const OutputJobResult r = runJob(j, &pictures);
  ASSERT_EQ(r.code, MOSM_COMPILE_DONE) << r.message;
  // 100 fetches for 50 pictures: every picture is read once in each pass, with a rewind in
  // between, but the file holds each only once.
  EXPECT_EQ(pictures.fetched, 100);
  EXPECT_EQ(probe(j.request.outputPath).frames, 50);
  EXPECT_EQ(decodeErrors(j.request.outputPath), "");
  // The first pass's statistics are not left behind in the working folder.
  EXPECT_FALSE(std::filesystem::exists("x264_2pass.log"));
}

TEST(AviModule, SoundThatEndsBeforeThePicturesGoesOnAsSilence) {
  const std::string dir = test::freshTempDir("avi-short-sound");
  Job j;
  j.request = request(dir + "/short.avi", MOSM_FORMAT_YV12, true);
  // With the 48000 Hz sample rate, the sound source runs out halfway through the pictures.
  j.soundFrames = 48000;  // 1 s of the 2 s of pictures
  ASSERT_EQ(runJob(j).code, MOSM_COMPILE_DONE);
  const Probed p = probe(j.request.outputPath);
  EXPECT_NEAR(p.audioSeconds, p.videoSeconds, 0.04);
  const std::string pcm = run("ffmpeg -nostdin -v error -i '" + j.request.outputPath +
                              "' -map 0:a:0 -f s16le -c:a pcm_s16le -");
  // Stereo s16 takes 4 bytes per frame, so 2 s is 384000 bytes. The first second must hold some
  // non-zero sample and everything after it must be zero.
  ASSERT_GE(pcm.size(), 2 * 48000 * 4u);
  EXPECT_NE(pcm.substr(0, 48000 * 4), std::string(48000 * 4, '\0'));
  EXPECT_EQ(pcm.substr(48000 * 4), std::string(pcm.size() - 48000 * 4, '\0'));
}

TEST(AviModule, JobsTheModuleCannotTakeAndEmptyJobs) {
  const std::string dir = test::freshTempDir("avi-edges");
  {
    SCOPED_TRACE("picture format 3: answered 3, no file");
    Job j;
    // Picture format 3 is none of the formats the pictures above handle.
    j.request = request(dir + "/format3.avi", 3, false);
    EXPECT_EQ(runJob(j).code, MOSM_COMPILE_NO_STREAM);
    EXPECT_FALSE(std::filesystem::exists(j.request.outputPath));
  }
  {
    SCOPED_TRACE("a compressor that cannot take RGB pictures: refused with the reason");
    Job j;
    j.request = request(dir + "/refused.avi", MOSM_FORMAT_RGB32, false);
    j.settings = choice("mpeg4", "", "", 0);
    const OutputJobResult r = runJob(j);
    EXPECT_EQ(r.code, MOSM_COMPILE_REFUSED);
    EXPECT_NE(r.message.find("cannot take"), std::string::npos) << r.message;
  }
  {
    SCOPED_TRACE("no picture at all: a valid file without frames");
    Job j;
    j.request = request(dir + "/empty.avi", MOSM_FORMAT_YV12, true);
    j.frames = 0;
    EXPECT_EQ(runJob(j).code, MOSM_COMPILE_DONE);
    const auto a = test::walkAvi(j.request.outputPath);
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.avihTotalFrames, 0u);
    // With no pictures, avih counts 0 frames while both strh lengths are 1.
    EXPECT_EQ(a.videoLength, 1u);
    EXPECT_EQ(a.audioLength, 1u);
  }
  OutputPluginHost host;
  ASSERT_TRUE(host.loadOne(test::pluginDir() + "/avi.mosm.plugin"));
  // The command number and the 0 it must return are taken as they stand.
  EXPECT_EQ(host.command(0, 6, 0, 0), 0);
  EXPECT_EQ(host.extension(0), "avi");
}

// A file-size limit stands in for a full disk: the job ends with the
// writer's text, and what was written is a whole AVI file.
TEST(AviModule, AFullDiskEndsTheJobWithAValidFile) {
  const std::string dir = test::freshTempDir("avi-full");
  const std::string path = dir + "/full.avi";
  const std::string messageFile = dir + "/message.txt";
  // Forking confines the file-size limit and the ignored SIGXFSZ to the child. With the signal
  // ignored, a write past the limit fails with an error instead of killing the process, so the
  // module sees a full disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    // 3 MiB (3145728 bytes) is far below the 200 pictures of 115200 bytes each.
    rlimit limit{3u << 20, 3u << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    Job j;
    j.request = request(path, MOSM_FORMAT_YV12, true);
    j.frames = 200;  // 23 MB uncompressed
    j.settings = choice("", "", "", 0);
    const OutputJobResult r = runJob(j);
    // The child's memory is lost when it exits, so the message goes through a file and the result
    // code through the exit status. _exit skips the child's copy of gtest's teardown.
    FILE* f = fopen(messageFile.c_str(), "w");
    if (f) {
      fputs(r.message.c_str(), f);
      fclose(f);
    }
    _exit(r.code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), MOSM_COMPILE_FAILED);
  EXPECT_NE(run("cat '" + messageFile + "'"), "");
  const auto a = test::walkAvi(path);
  expectSoundIndexes(a, path);
  EXPECT_GT(a.chunks.size(), 10u);
  const Probed p = probe(path);
  // The file stopped part way, yet it still decodes cleanly and holds some but not all of the
  // pictures.
  EXPECT_GT(p.frames, 5);
  EXPECT_LT(p.frames, 200);
  EXPECT_EQ(decodeErrors(path), "");
}

}  // namespace
}  // namespace brivane
