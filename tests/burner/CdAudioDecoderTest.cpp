// SPDX-License-Identifier: GPL-2.0-or-later
// Sound files to CD audio: every sample format against another program's
// decode, rate conversion and MP3 against libsoxr and libmpg123 run directly,
// and the files that must be refused with a reason.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <soxr.h>

#include <cstdlib>
#include <cstring>

#include "burner/CdAudio.h"
#include "burner/CdAudioDecoder.h"
#include "tests/burner/BurnerTestFiles.h"
#include "tests/support/TestPaths.h"

using namespace brivane::burner;
using namespace brivane::test;

namespace {

// File names are appended directly to this, so the directory must end with a path separator.
const std::string kData = BURNER_DATA_DIR;

// Reads the whole file through one decoder. Passing keep lets the caller ask the same decoder
// afterwards, for example for expectedFrames.
std::vector<int16_t> decodeAll(const std::string& path, CdAudioDecoder* keep = nullptr) {
  CdAudioDecoder own;
  CdAudioDecoder& d = keep ? *keep : own;
  EXPECT_TRUE(d.open(path)) << d.error();
  std::vector<int16_t> out;
  // 2000 samples hold 1000 interleaved stereo frames.
  std::vector<int16_t> block(2 * 1000);  // odd sizes on purpose: blocks never line up
  for (;;) {
    // read counts frames, so n frames fill 2 * n entries of block.
    long n = d.read(block.data(), 1000);
    EXPECT_GE(n, 0) << d.error();
    // A negative count is reported above and also ends the loop, so a failing decoder cannot keep
    // it spinning.
    if (n <= 0) break;
    out.insert(out.end(), block.begin(), block.begin() + 2 * n);
  }
  return out;
}

// Copies the bytes as host-order 16-bit samples. An odd trailing byte is dropped by the division.
std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// What libmpg123 gives for the file with its defaults, as 16-bit samples.
std::vector<int16_t> mpg123Decode(const std::string& path, long* rate, int* channels) {
  // Turning off every format and then allowing signed 16-bit at each rate libmpg123 lists, mono or
  // stereo, keeps the file's own rate and channel count. The caller then decides whether to
  // resample.
  mpg123_init();
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_format_none(h);
  const long* rates;
  size_t n;
  mpg123_rates(&rates, &n);
  for (size_t i = 0; i < n; ++i)
    mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  EXPECT_EQ(mpg123_open(h, path.c_str()), MPG123_OK);
  int enc;
  // Rate and channel count are written through the caller's pointers.
  mpg123_getformat(h, rate, channels, &enc);
  std::vector<int16_t> out;
  unsigned char buf[8192];
  size_t done;
  int r;
  // The loop also continues while done is nonzero, so the last buffer, which can come back
  // together with an end code, is still kept.
  while ((r = mpg123_read(h, buf, sizeof buf, &done)) == MPG123_OK || r == MPG123_NEW_FORMAT ||
         done)
    out.insert(out.end(), reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf + done));
  mpg123_close(h);
  mpg123_delete(h);
  return out;
}

// libsoxr in one go, at the quality the burner asks for, from 16-bit samples.
std::vector<int16_t> soxrResample(const std::vector<int16_t>& in, int channels, double rate) {
  std::vector<float> stereo;
  const size_t frames = in.size() / static_cast<size_t>(channels);
  for (size_t i = 0; i < frames; ++i) {
    // For mono, channels - 1 is 0, so the one sample feeds both sides. Dividing by 32768 maps
    // 16-bit values into [-1, 1).
    stereo.push_back(in[i * channels] / 32768.0f);
    stereo.push_back(in[i * channels + channels - 1] / 32768.0f);
  }
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
  // Without dither the output is deterministic, which is what lets the tests compare with a
  // tolerance of 0.
  io.flags |= SOXR_NO_DITHER;
  soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  // Room for the resampled frames plus 100 frames of slack. For example, 96017 frames at 48000
  // give 96017 * 44100 / 48000 = 88215 frames, so 88315 frames or 176630 samples.
  std::vector<int16_t> out(2 * (frames * 44100 / static_cast<size_t>(rate) + 100));
  size_t made = 0;
  EXPECT_EQ(soxr_oneshot(rate, 44100, 2, stereo.data(), frames, nullptr, out.data(), out.size() / 2,
                         &made, &io, &q, nullptr),
            nullptr);
  // made counts frames, so the buffer is cut to twice that many samples.
  out.resize(2 * made);
  return out;
}

// Fails at once on a size mismatch. Otherwise the largest per-sample difference must stay within
// tolerance. The subtraction is done in int, so it cannot wrap.
void expectClose(const std::vector<int16_t>& got, const std::vector<int16_t>& want, int tolerance) {
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
  EXPECT_LE(worst, tolerance);
}

}  // namespace

TEST(CdAudioDecoder, EverySampleFormatMatchesAnotherProgramsDecode) {
  // Written by sox, decoded to 16-bit stereo by ffmpeg: the two programs may
  // round a long sample the other way, never further.
  const char* files[] = {"u8-mono-44k", "s16-mono-44k", "s24-stereo-44k", "s32-stereo-44k",
                         "f32-stereo-44k"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    CdAudioDecoder d;
    std::vector<int16_t> got = decodeAll(kData + name + ".wav", &d);
    expectClose(got, samplesOf(readBytes(kData + name + ".s16")), 1);
    // got.size() counts samples, two per frame, so expectedFrames must be exact here.
    EXPECT_EQ(d.expectedFrames() * 2, static_cast<int64_t>(got.size()));
  }
}

TEST(CdAudioDecoder, CdFormatPassesThroughBitForBit) {
  const std::string dir = freshTempDir("decoder");
  // 100003 frames is not a multiple of the 1000-frame reads in decodeAll, so the last read is a
  // partial one of 3 frames.
  const auto data = rampStereo(100003);
  // A plain 24-bit header (tag 1, not extensible) rides along: sox never writes one.
  std::vector<uint8_t> s24;
  for (int i = 0; i < 1000; ++i)
    for (int v : {i * 256 + 127, -i * 256 - 129}) {  // rounds to i and -i - 1
      // The low two bytes go first, then the top byte. The right shift of a negative int keeps its
      // sign.
      put16(s24, static_cast<uint32_t>(v) & 0xFFFF);
      s24.push_back(static_cast<uint8_t>(v >> 16));
    }
  writeBytes(dir + "/cd.wav", wavFile({}, data));
  // 24-bit stereo gives a block align of 6 bytes.
  writeBytes(dir + "/s24.wav", wavFile({.bits = 24}, s24));
  EXPECT_EQ(decodeAll(dir + "/cd.wav"), samplesOf(data));
  std::vector<int16_t> got = decodeAll(dir + "/s24.wav");
  ASSERT_EQ(got.size(), 2000u);
  // For i = 500 the values are 128127 = 500 * 256 + 127 and -128129 = -501 * 256 + 127. A dropped
  // low byte of 127 is below half, so the upper 16 bits stand.
  EXPECT_EQ(got[2 * 500], 500);
  EXPECT_EQ(got[2 * 500 + 1], -501);
}

TEST(CdAudioDecoder, OtherRatesAreResampledAsLibsoxrDoesIt) {
  const std::string dir = freshTempDir("decoder");
  // Two seconds plus 17 frames, so the length is not round at either rate.
  const auto data = rampStereo(48000 * 2 + 17);
  writeBytes(dir + "/48k.wav", wavFile({.rate = 48000}, data));
  CdAudioDecoder d;
  std::vector<int16_t> got = decodeAll(dir + "/48k.wav", &d);
  // Tolerance 0 means the decoder's output must equal a single soxr_oneshot call over the whole
  // file.
  expectClose(got, soxrResample(samplesOf(data), 2, 48000), 0);
  // expectedFrames is an estimate that may be off by one frame after resampling.
  EXPECT_LE(std::abs(d.expectedFrames() - static_cast<int64_t>(got.size() / 2)), 1);
}

TEST(CdAudioDecoder, Mp3IsDecodedAsLibmpg123DoesIt) {
  for (const char* name : {"stereo-44k.mp3", "mono-48k.mp3"}) {
    SCOPED_TRACE(name);
    long rate = 0;
    int channels = 0;
    std::vector<int16_t> direct = mpg123Decode(kData + name, &rate, &channels);
    std::vector<int16_t> want =
        rate == 44100 && channels == 2 ? direct : soxrResample(direct, channels, rate);
    CdAudioDecoder d;
    std::vector<int16_t> got = decodeAll(kData + name, &d);
    expectClose(got, want, 0);
    EXPECT_LE(std::abs(d.expectedFrames() - static_cast<int64_t>(got.size() / 2)), 1);
  }
}

TEST(CdAudioDecoder, FilesThatCannotBeBurntSayWhy) {
  const std::string dir = freshTempDir("decoder");
  const auto data = rampStereo(1000);
  struct Case {
    const char* what;
    // With no bytes nothing is written, so open meets a path that does not exist.
    std::vector<uint8_t> bytes;  // empty: no file at all
    const char* reason;
  } cases[] = {
      {"a missing file", {}, "No such file"},
      {"text named .mp3", std::vector<uint8_t>(5000, 'x'), "neither a WAV file nor MPEG audio"},
      {"six channels", wavFile({.channels = 6}, rampStereo(300)), "6 channels"},
      {"compressed WAV", wavFile({.tag = 0x55}, data), "compressed"},
      {"12-bit samples", wavFile({.bits = 12}, data), "12-bit"},
      {"no rate", wavFile({.rate = 0}, data), "sample rate"},
      {"header only", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "no format chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every file is named .mp3, yet the WAV cases expect WAV-specific reasons, so the decoder must
    // judge by content and not by name.
    const std::string path = dir + "/" + c.what + ".mp3";
    if (!c.bytes.empty()) writeBytes(path, c.bytes);
    CdAudioDecoder d;
    EXPECT_FALSE(d.open(path));
    EXPECT_NE(d.error().find(c.reason), std::string::npos) << d.error();
    // The error must name the path as well as the reason.
    EXPECT_NE(d.error().find(path), std::string::npos) << d.error();
  }
}

TEST(CdAudioDecoder, LyingDataSizesReadWhatTheFileHolds) {
  const std::string dir = freshTempDir("decoder");
  const auto data = rampStereo(5000);
  struct Case {
    const char* what;
    int64_t declared;
    // Bytes past the sound that the declared size may or may not cover.
    size_t extraBytes;  // after the sound: the start of another chunk
    int64_t frames;
  } cases[] = {
      {"longer than the file (a rip cut short)", 10'000'000, 0, 5000},
      {"left at 0 by a writer that could not seek", 0, 0, 5000},
      {"left at 0xFFFFFFFF by a stream writer", 0xFFFFFFFF, 0, 5000},
      {"a half frame at the end", -1, 3, 5000},
      {"true, with a chunk after the sound", 20000, 26, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = data;
    // With -1 and 3 extra bytes, the declared size becomes 20003, which is not a whole number of
    // 4-byte frames, so the half frame is dropped. With 20000 declared and 26 extra bytes, the
    // size stops before them.
    bytes.insert(bytes.end(), c.extraBytes, 0x55);
    const std::string path = dir + "/lying.wav";
    writeBytes(path, wavFile({.dataSize = c.declared}, bytes));
    CdAudioDecoder d;
    std::vector<int16_t> got = decodeAll(path, &d);
    EXPECT_EQ(d.expectedFrames(), c.frames);
    ASSERT_EQ(static_cast<int64_t>(got.size()), 2 * c.frames);
    // The 0x55 filler never appears in the output, and each case yields exactly the 5000 frames
    // written.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), samplesOf(data).begin()));
  }
}
