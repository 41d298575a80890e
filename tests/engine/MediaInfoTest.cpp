// SPDX-License-Identifier: GPL-2.0-or-later
// The media information texts: the fixture movies opened through the real
// modules and decoders, read against what ffprobe says about the same files,
// and the rules of the texts on stream facts no fixture has.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "audio/AudioExtractor.h"
#include "engine/MediaInfo.h"
#include "engine/Player.h"
#include "playback/NullDisplay.h"
#include "settings/Profile.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaitFor.h"

namespace brivane {
namespace {

// ffprobe's "-of flat" lines (key=value, strings quoted) of
// ref/<file>.ffprobe, as make-fixtures.sh wrote them.
class ProbeFacts {
 public:
  // Reads the file line by line. For example, streams.stream.0.codec_name="mpeg2video" becomes the
  // key streams.stream.0.codec_name with the value mpeg2video. A missing file leaves the map
  // empty, which the test reports through empty().
  explicit ProbeFacts(const std::string& file) {
    std::ifstream in(test::fixtureDir() + "ref/" + file + ".ffprobe");
    for (std::string line; std::getline(in, line);) {
      const auto eq = line.find('=');
      // A line without '=' carries no fact and is skipped.
      if (eq == std::string::npos) continue;
      std::string value = line.substr(eq + 1);
      // A value in quotes loses its first and last characters.
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      // A key that appears again overwrites the earlier value.
      m_values[line.substr(0, eq)] = value;
    }
  }
  bool empty() const { return m_values.empty(); }
  // An absent key gives an empty string, so an expected text built from it shows the gap instead
  // of throwing.
  std::string get(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
  }
  // "streams.stream.N." of the first stream whose key has this value.
  std::string streamWhere(const std::string& key, const std::string& value) const {
    // Only the first 16 streams are searched. If none matches, the empty prefix returned is caught
    // by the ASSERT_FALSE checks in the test.
    for (int i = 0; i < 16; ++i) {
      const std::string prefix = "streams.stream." + std::to_string(i) + ".";
      if (get(prefix + key) == value) return prefix;
    }
    return {};
  }

 private:
  std::map<std::string, std::string> m_values;
};

// The texts a person would write from ffprobe's facts.
std::string aspectFromProbe(bool mpeg2, const std::string& sar, const std::string& dar) {
  // The aspect text is derived from ffprobe's sample and display ratios, choosing by the codec.
  if (sar == "1:1") return "1.0";  // square samples: code 1 in both tables
  if (mpeg2) return dar;           // MPEG-2 codes 2 and 3 name the display ratio
  // Any other ratio becomes a "?" text, so a mismatch shows the ratio ffprobe read.
  return "?" + sar;
}

// Maps ffprobe's rational rate to the named rates. An unknown rate becomes "?" plus the rate and
// so cannot equal a real name.
std::string frameRateFromProbe(const std::string& rate) {
  static const std::map<std::string, std::string> kNames = {
      {"24000/1001", "FILM 23.976 fps"}, {"24/1", "FILM 24 fps"}, {"25/1", "PAL 25 fps"},
      {"30000/1001", "NTSC 29.97 fps"},  {"30/1", "NTSC 30 fps"}, {"50/1", "PAL 50 fps"}};
  auto it = kNames.find(rate);
  return it == kNames.end() ? "?" + rate : it->second;
}

// ffprobe counts the LFE channel among the channels; the text shows it
// after the point.
std::string channelsFromProbe(const std::string& codec, int channels, const std::string& layout) {
  // Only AC-3 splits off the LFE channel. For example, 6 channels with a "5.1(side)" layout give
  // "5.1 channels", 2 stereo channels give "2.0 channels", and MPEG audio with 2 channels gives "2
  // channels".
  if (codec != "ac3") return std::to_string(channels) + " channels";
  const bool lfe = layout.find(".1") != std::string::npos;
  return std::to_string(channels - (lfe ? 1 : 0)) + (lfe ? ".1" : ".0") + " channels";
}

// Members are built in order, so the player is made from an engine that already exists. The null
// display and null sound output let playback run without a screen or a sound device.
struct Rig {
  Engine engine;
  Player player{engine};
  Rig() {
    engine.inputModules.discoverIn(test::pluginDir());
    engine.outputModules.discover(test::pluginDir());
    player.startPlayer(std::make_unique<NullDisplay>());
    player.setSoundOutput(SoundOutput::Null);
  }
};

struct FixtureCase {
  const char* file;
  int audioTrack;       // as `info` numbers them; -1: the module's choice
  const char* audioId;  // ffprobe's id of that track
  // The open probes the first track only: another track's facts are known
  // once it has been decoded, and until then the texts must not show the
  // first track's.
  bool playFirst;
  const char* why;
};

// Plays until the extractor has parsed a frame header of the chosen track.
bool playUntilAudioFacts(Rig& rig) {
  if (!rig.player.play().ok) return false;
  AudioStreamInfo info;
  const bool parsed = test::waitUntil([&] {
    return rig.engine.audioExtractor->streamId() == rig.engine.audioStreamId &&
           rig.engine.audioExtractor->subStreamId() == rig.engine.audioSubStreamId &&
           rig.engine.audioExtractor->streamInfo(&info);
  });
  return rig.player.stop().ok && parsed;
}

TEST(MediaInfo, FixtureMoviesReadAsFfprobeSaysTheyAre) {
  const FixtureCase cases[] = {
      {"dvd-two-ac3.vob", 1, "0x80", false, "DVD .vob: MPEG-2 4:3 interlaced, stereo AC-3"},
      {"dvd-two-ac3.vob", 2, "0x81", true, "DVD .vob, second track: AC-3 5.1 counts LFE apart"},
      {"vcd.dat", -1, "0x1c0", false, "Video CD: MPEG-1 with square pels, 44.1 kHz MPEG audio"},
      {"svcd.dat", -1, "0x1c0", false, "Super Video CD: progressive MPEG-2, square samples"},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    const ProbeFacts probe(c.file);
    ASSERT_FALSE(probe.empty()) << "run tests/fixtures/make-fixtures.sh";
    // In every fixture the video stream is found by ffprobe's id "0x1e0". The audio stream is
    // found by the case's id.
    const std::string v = probe.streamWhere("id", "0x1e0");
    const std::string a = probe.streamWhere("id", c.audioId);
    ASSERT_FALSE(v.empty());
    ASSERT_FALSE(a.empty());

    Rig rig;
    MovieOpenOptions options;
    options.programDir = test::binDir();
    options.streams.audioTrack = c.audioTrack;
    const PlayerResult opened = rig.player.openMovie(test::fixtureDir() + c.file, options);
    ASSERT_TRUE(opened.ok) << opened.message;

    Profile list;  // the built-in profile: keeps the aspect, no resize
    AudioStreamInfo scratch;
    MediaInfoTexts t;
    // Before playing, the channels text must be "N/A" and not the first track's facts. Only after
    // decoding must it show the second track's.
    if (c.playFirst) {
      ASSERT_TRUE(
          composeMediaInfo(mediaInfoSources(rig.engine, rig.player.profile(), list, &scratch), &t));
      EXPECT_EQ(t.field[kInfoChannels], "N/A") << "not the first track's facts";
      ASSERT_TRUE(playUntilAudioFacts(rig));
    }
    ASSERT_TRUE(
        composeMediaInfo(mediaInfoSources(rig.engine, rig.player.profile(), list, &scratch), &t));

    const std::string width = probe.get(v + "width"), height = probe.get(v + "height");
    const bool mpeg2 = probe.get(v + "codec_name") == "mpeg2video";
    // For MPEG-2 the expected bit rate is the maximum from the stream's side data. For MPEG-1 it
    // is ffprobe's bit_rate.
    const std::string bitRate =
        mpeg2 ? probe.get(v + "side_data_list.side_data.0.max_bitrate") : probe.get(v + "bit_rate");
    const std::string order = probe.get(v + "field_order");
    // ffprobe gives MPEG-1 no field order, so "unknown" counts as progressive only when the video
    // is not MPEG-2.
    const bool progressive = order == "progressive" || (!mpeg2 && order == "unknown");
    const std::string rate = probe.get(v + "r_frame_rate");
    const std::string codec = probe.get(a + "codec_name");

    // Fields 19 and 24 are left out of this map. They depend on the output module and are checked
    // against its own words below.
    const std::map<int, std::string> expected = {
        {0, width + " Pixels"},
        {1, height + " Pixels"},
        {2, width + " x " + height + " Pixels"},
        {3, aspectFromProbe(mpeg2, probe.get(v + "sample_aspect_ratio"),
                            probe.get(v + "display_aspect_ratio"))},
        {4, bitRate + " bps"},
        {5, frameRateFromProbe(rate)},  // no film in these
        {6, frameRateFromProbe(rate)},
        {7, mpeg2 ? "MPEG 2" : "MPEG 1"},
        {8, progressive ? "Progressive" : "Interlaced"},
        {9, probe.get(a + "sample_rate") + " Hz"},
        {10, channelsFromProbe(codec, std::stoi(probe.get(a + "channels")),
                               probe.get(a + "channel_layout"))},
        {11, std::to_string(std::stoi(probe.get(a + "bit_rate")) / 1000) + " Kbps"},
        {12, codec == "ac3" ? "Dolby Digital" : "MPEG Audio"},
        {13, "0 Pixels"},
        {14, "0 Pixels"},
        {15, width + " x " + height + " Pixels"},
        {16, ""},
        {17, ""},
        {18, rate == "25/1" ? "25.00 fps" : "?" + rate},
        {20, ""},
        {21, std::to_string(list.outputSampleRate) + " Hz"},
        {22, "2 channels (Stereo)"},
        {23, "N/A"},
    };
    for (const auto& [field, text] : expected) EXPECT_EQ(t.field[field], text) << "field " << field;

    // The output type's own words, from the AVI module the build makes.
    std::string video, audio;
    // describe returns the loaded output module's video and audio type texts.
    ASSERT_TRUE(rig.engine.outputModules.describe(rig.engine.outputModuleIndex, &video, &audio))
        << "the AVI output module is loaded";
    EXPECT_FALSE(video.empty());
    EXPECT_EQ(t.field[19], video);
    EXPECT_EQ(t.field[24], audio);

    // The properties reuse the same texts. The total size is the movie's length shifted right by
    // 20, in whole megabytes.
    const MediaProperties p = mediaProperties(rig.engine);
    EXPECT_EQ(p.videoSize, t.field[2]);
    EXPECT_EQ(p.frameRate, t.field[6]);
    EXPECT_EQ(p.aspect, t.field[3]);
    EXPECT_EQ(p.bitRate, t.field[4]);
    EXPECT_EQ(p.structure, t.field[8]);
    EXPECT_EQ(p.totalSize, std::to_string(movieLength(rig.engine) >> 20) + " Mbytes");
  }
}

// Stream facts no fixture has, and the profile's side.
TEST(MediaInfo, TextsFollowTheStreamFactsAndTheProfiles) {
  // The bit rate field is shown times 400. For example, 15000 gives "6000000 bps" and 0x3FFFF
  // (262143) gives "104857200 bps".
  struct Case {
    VideoInfo video;
    bool withAudio;
    int32_t audioMode, numerator, denominator;
    std::map<int, std::string> expected;
    const char* why;
  } cases[] = {
      {{1, 720, 576, 3, 0, 0, 15000, 3, 3},
       true,
       2,
       25,
       1,
       {{0, "720 Pixels"},
        {1, "576 Pixels"},
        {2, "720 x 576 Pixels"},
        {3, "16:9"},
        {4, "6000000 bps"},
        {5, "PAL 25 fps"},
        {6, "PAL 25 fps"},
        {7, "MPEG 2"},
        {8, "Interlaced"}},
       "MPEG-2 PAL widescreen at 6 Mbit/s"},
      {{0, 352, 288, 8, 1, 1, 2875, 3, 3},
       true,
       2,
       2997,
       100,
       {{3, "4:3 CCIR601 PAL"}, {7, "MPEG 1"}, {8, "Progressive"}, {18, "29.97 fps"}},
       "MPEG-1 pel aspect 8; a profile rate of 2997/100"},
      {{1, 720, 480, 2, 1, 0, 0x3FFFF, 4, 1},
       true,
       2,
       23976,
       1000,
       {{4, "104857200 bps"}, {5, "FILM 23.976 fps"}, {6, "NTSC 29.97 fps"}, {18, "23.976 fps"}},
       "film found in an NTSC stream; the largest bit rate field"},
      {{1, 720, 576, 8, 0, 0, 1, 9, 15},
       true,
       2,
       25,
       0,
       {{3, ""}, {5, ""}, {6, ""}, {18, "N/A"}},
       "codes no table knows; a profile rate without denominator divides by nothing"},
      {{0, 352, 288, 1, 1, 1, 2875, 3, 3},
       false,
       0,
       25,
       1,
       {{9, "N/A"},
        {10, "N/A"},
        {11, "N/A"},
        {12, "N/A"},
        {21, "No Audio"},
        {22, "No Audio"},
        {23, "No Audio"},
        {24, "No Audio"}},
       "a movie without sound, profile audio mode 0"},
  };
  // One set of MPEG audio facts serves every case with sound. The silent case passes null instead,
  // which gives "N/A" and "No Audio".
  const AudioStreamInfo audio{AudioKind::Mpeg, 224, 1, 0, 44100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Profile profile;
    profile.audioMode = c.audioMode;
    profile.frameRateNumerator = c.numerator;
    profile.frameRateDenominator = c.denominator;
    MediaInfoSources s;
    s.video = c.video;
    s.audio = c.withAudio ? &audio : nullptr;
    s.profile = &profile;
    MediaInfoTexts t;
    ASSERT_TRUE(composeMediaInfo(s, &t));
    for (const auto& [field, text] : c.expected)
      EXPECT_EQ(t.field[field], text) << "field " << field;
    // No output module is part of these sources, so the output type text stays empty.
    EXPECT_EQ(t.field[19], "") << "no output type loaded";
  }
}

// The output size comes from the list profile. The profile in force gets the opposite resize
// setting, so reading the wrong profile would change the result.
TEST(MediaInfo, OutputSizeIsTheListProfilesFilteredPicture) {
  const VideoInfo video{1, 720, 576, 2, 0, 0, 15000, 3, 3};
  struct Case {
    bool resize;
    uint32_t aspect;
    bool crop;
    const char* expected;
    const char* why;
  } cases[] = {
      {false, 3, false, "720 x 576 Pixels", "keeps the aspect in the source size"},
      {true, 0, false, "352 x 288 Pixels", "resized to the target"},
      {false, 0, true, "352 x 288 Pixels", "the default crop, out of the source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Profile inForce;  // its own picture settings must not count
    inForce.resize = !c.resize;
    Profile list;
    list.resize = c.resize;
    list.aspect = c.aspect;
    list.crop = c.crop;
    MediaInfoSources s;
    s.video = video;
    s.profile = &inForce;
    s.listProfile = &list;
    MediaInfoTexts t;
    ASSERT_TRUE(composeMediaInfo(s, &t));
    EXPECT_EQ(t.field[kInfoOutputSize], c.expected);
  }
}

// Without video facts, composeMediaInfo fails, including with a null output, and leaves every
// existing text as it was.
TEST(MediaInfo, NothingIsWrittenWithoutAVideoDecoder) {
  MediaInfoTexts t;
  t.field[kInfoSampleRate] = "kept";
  Profile profile;
  MediaInfoSources s;
  s.profile = &profile;
  EXPECT_FALSE(composeMediaInfo(s, &t));
  EXPECT_FALSE(composeMediaInfo(s, nullptr));
  EXPECT_EQ(t.field[kInfoSampleRate], "kept");

  // Without video, every property text is empty. With video, 734003200 bytes shifted right by 20
  // gives exactly 700.
  const MediaProperties none = mediaProperties(nullptr, 734003200);
  EXPECT_EQ(none.videoSize + none.frameRate + none.aspect + none.bitRate + none.structure +
                none.totalSize,
            "");
  const VideoInfo video{1, 720, 576, 3, 0, 0, 15000, 3, 3};
  EXPECT_EQ(mediaProperties(&video, 734003200).totalSize, "700 Mbytes");
  // 5 GiB less one byte shifted right by 20 gives 5119. The fraction is dropped, not rounded.
  EXPECT_EQ(mediaProperties(&video, (uint64_t{5} << 30) - 1).totalSize, "5119 Mbytes")
      << "a DVD image beyond 4 GiB, truncated";
}

// The channel text counts AC-3's LFE after the point: 5 plus 1 gives "5.1", and 2 plus 0 gives
// "2.0". MPEG audio shows the plain count without a point.
TEST(MediaInfo, AudioTextsNameTheRealFormat) {
  const struct {
    AudioStreamInfo info;
    const char* channels;
    const char* format;
  } cases[] = {
      {{AudioKind::Ac3, 448, 5, 1, 48000}, "5.1 channels", "Dolby Digital"},
      {{AudioKind::Ac3, 192, 2, 0, 48000}, "2.0 channels", "Dolby Digital"},
      {{AudioKind::Mpeg, 64, 1, 0, 32000}, "1 channels", "MPEG Audio"},
  };
  for (const auto& c : cases) {
    MediaInfoTexts t;
    composeAudioInfo(&c.info, &t);
    // Sample rate and bit rate are copied through unchanged, with the bit rate already in
    // kilobits.
    EXPECT_EQ(t.field[kInfoSampleRate], std::to_string(c.info.sampleRate) + " Hz");
    EXPECT_EQ(t.field[kInfoChannels], c.channels);
    EXPECT_EQ(t.field[kInfoAudioBitRate], std::to_string(c.info.bitrate) + " Kbps");
    EXPECT_EQ(t.field[kInfoAudioFormat], c.format);
  }
}

}  // namespace
}  // namespace brivane
