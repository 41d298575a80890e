// SPDX-License-Identifier: GPL-2.0-or-later
// The MP3 encoder binding over libmp3enlib.so, checked with ffprobe and mpg123.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/Mp3Encoder.h"
#include "tests/rip/RipTestTools.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace brivane {
namespace {

// The expected map gives, for each byte offset, the 32-bit value stored little-endian from that
// offset; every other byte of the 331 must be zero. The comparison reads the record's raw bytes,
// so it assumes a little-endian host.
TEST(Mp3Encoder, ConfigurationRecordIsByteExact) {
  Mp3Settings s;  // the stored defaults: JStereo, MPEG1, tag, VBR, emphasis
  BeConfig c = Mp3Encoder::makeConfig(s, 44100);
  unsigned char bytes[331];
  static_assert(sizeof c == sizeof bytes);
  std::memcpy(bytes, &c, sizeof bytes);
  std::map<size_t, uint32_t> expected = {
      {0, 256}, {4, 1},  {8, 331}, {12, 44100}, {20, 1}, {24, 128}, {28, 320}, {32, 4},
      {44, 1},  {48, 1}, {52, 1},  {56, 1},     {60, 1}, {64, 1},   {68, 1},   {72, 5}};
  for (size_t at = 0; at < 331; ++at) {
    uint32_t want = 0;
    // upper_bound finds the first field past this offset, and stepping back one gives the field at
    // or before it. If the offset falls inside that field's 4 bytes, the matching byte is shifted
    // out. For example, 44100 is 0xAC44, so offset 12 wants 0x44, offset 13 wants 0xAC, and
    // offsets 14 and 15 want 0.
    auto it = expected.upper_bound(at);
    if (it != expected.begin()) {
      --it;
      if (at < it->first + 4) want = (it->second >> (8 * (at - it->first))) & 0xFF;
    }
    EXPECT_EQ(bytes[at], want) << "offset " << at;
  }
  // With every setting switched away from the defaults, the record is expected to hold mono as 3
  // and MPEG2 as 1, and all three flags as 0.
  s.mode = BE_MODE_MONO;
  s.version = BE_MPEG2;
  s.informationTag = s.variableBitRate = s.emphasis = 0;
  c = Mp3Encoder::makeConfig(s, 22050);
  EXPECT_EQ(c.sampleRateHz, 22050u);  // the PCM's own rate
  EXPECT_EQ(c.mode, 3u);
  EXPECT_EQ(c.mpegVersion, 1u);
  EXPECT_EQ(c.writeInfoTag + c.vbr + c.emphasis, 0u);
}

// Encodes frames of a tone in whole chunks (the last one short) into path.
void encodeTone(Mp3Encoder& e, const std::string& path, uint32_t rateHz, uint32_t frames) {
  ASSERT_TRUE(e.openFile(path));
  uint32_t done = 0;
  while (done < frames) {
    // The final chunk takes only the frames still left, so a total that chunks don't divide ends
    // on a short chunk.
    uint32_t n = std::min(e.chunkFrames(), frames - done);
    // A full chunk of tone is always generated, starting at frame `done` so the waveform runs on
    // across chunks, and only its first n frames are encoded.
    auto pcm = test::tone(e.chunkFrames(), rateHz, done);
    ASSERT_GE(e.encode(pcm.data(), n), 0) << e.lastError();
    done += n;
  }
  ASSERT_TRUE(e.finish()) << e.lastError();
}

TEST(Mp3Encoder, FilesPlayAtThePcmRateForTheWholeDuration) {
  struct Case {
    const char* what;
    Mp3Settings settings;
    uint32_t pcmRateHz;
    const char* mp3Rate;
    const char* channels;
  } cases[] = {
      {"defaults: VBR with INFO frame", {}, 48000, "48000", "2"},
      {"constant bitrate, no tag, stereo",
       {BE_MODE_STEREO, BE_MPEG1, 0, 0, 0, 0},
       44100,
       "44100",
       "2"},
      {"mono", {BE_MODE_MONO, BE_MPEG1, 0, 1, 1, 1}, 32000, "32000", "1"},
      {"MPEG2 halves the rate", {BE_MODE_JSTEREO, BE_MPEG2, 0, 1, 1, 0}, 44100, "22050", "2"},
      {"MPEG1 from a low rate doubles it",
       {BE_MODE_DUAL_CHANNEL, BE_MPEG1, 0, 1, 0, 0},
       22050,
       "44100",
       "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test::freshTempDir("mp3");
    Mp3Encoder e;
    ASSERT_TRUE(e.load(c.settings, c.pcmRateHz, test::binDir())) << e.lastError();
    EXPECT_TRUE(e.hasInfoTagWriter());
    // The total is three seconds plus 1234 frames, so it is not a whole number of seconds. For
    // example, 22050 Hz gives 67384 frames, which become 134768 frames at the 44100 Hz MP3 rate.
    const uint32_t frames = c.pcmRateHz * 3 + 1234;
    encodeTone(e, dir + "/t.mp3", c.pcmRateHz, frames);
    auto info = test::probeAudio(dir + "/t.mp3");
    EXPECT_EQ(info["codec_name"], "mp3");
    EXPECT_EQ(info["sample_rate"], c.mp3Rate);
    EXPECT_EQ(info["channels"], c.channels);
    // With the INFO frame filled in, decoders trim the encoder's delay and
    // padding and give back exactly the samples handed in (at the MP3's
    // rate); without it they also play the delay and the padded last frame.
    long expected = static_cast<long>(frames * std::stod(c.mp3Rate) / c.pcmRateHz);
    long decoded = test::ffmpegFrames(dir + "/t.mp3");
    if (c.settings.informationTag) {
      EXPECT_EQ(decoded, expected);
      EXPECT_EQ(test::mpg123Frames(dir + "/t.mp3", dir + "/t.wav"), expected);
    } else {
      // Without the tag, the decoded length includes the encoder's delay and padding, which here
      // may add at most 2 × 1152 frames.
      EXPECT_GE(decoded, expected);
      EXPECT_LE(decoded, expected + 2 * 1152);
    }
  }
}

TEST(Mp3Encoder, NewStreamPerFileAtASplit) {
  std::string dir = test::freshTempDir("mp3");
  Mp3Encoder e;
  ASSERT_TRUE(e.load(Mp3Settings{}, 48000, test::binDir()));
  encodeTone(e, dir + "/a0.mp3", 48000, 48000);
  // startStream is called between the two files, so the second file is its own stream. Each file
  // then decodes to exactly the frames handed in, because the default settings write the INFO
  // frame.
  ASSERT_TRUE(e.startStream());
  encodeTone(e, dir + "/a1.mp3", 48000, 96000);
  e.unload();
  EXPECT_EQ(test::ffmpegFrames(dir + "/a0.mp3"), 48000);
  EXPECT_EQ(test::ffmpegFrames(dir + "/a1.mp3"), 96000);
}

TEST(Mp3Encoder, MissingLibraryIsReported) {
  test::RecordingMessageSink sink;
  test::ScopedMessageSink scoped(sink);
  Mp3Encoder e;
  EXPECT_FALSE(e.load(Mp3Settings{}, 48000, test::freshTempDir("nolib")));
  auto messages = sink.messages();
  ASSERT_EQ(messages.size(), 1u);
  // rfind from position 0 returning 0 means the message begins with this text.
  EXPECT_EQ(messages[0].text.rfind("File libmp3enlib.so cann't be loaded!\n", 0), 0u)
      << messages[0].text;
}

TEST(Mp3Encoder, FullDiskFailsTheChunkAndKeepsAPlayableFile) {
  std::string path = test::freshTempDir("mp3") + "/full.mp3";
  // The lambda runs with file size capped at 20000 bytes. It returns 0 on success, and 90 to 93
  // mark the step at which it went wrong.
  int result = test::runWithFileSizeLimit(20000, [&] {
    Mp3Encoder e;
    if (!e.load(Mp3Settings{}, 48000, test::binDir()) || !e.openFile(path)) return 90;
    auto pcm = test::tone(e.chunkFrames(), 48000);
    for (int i = 0; i < 1000; ++i) {
      if (e.encode(pcm.data(), e.chunkFrames()) < 0) {
        if (e.lastError().empty()) return 91;
        e.finish();
        // After the failed chunk, finish must leave the file within the cap.
        return e.fileBytes() <= 20000 ? 0 : 92;
      }
    }
    return 93;  // never failed
  });
  EXPECT_EQ(result, 0);
  // The truncated file still probes as MP3.
  EXPECT_EQ(test::probeAudio(path)["codec_name"], "mp3");
}

}  // namespace
}  // namespace brivane
