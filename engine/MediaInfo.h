// SPDX-License-Identifier: GPL-2.0-or-later
// What the open movie holds and what an output of it will be, as ready-made
// texts for the media property and audio information dialogs.
//
//   AudioStreamInfo scratch;
//   MediaInfoTexts t;
//   if (composeMediaInfo(
//           mediaInfoSources(engine, player.profile(), profiles.current(), &scratch), &t))
//     show t.field[kInfoVideoSize] ...
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "demux/AudioHeader.h"
#include "video/VideoDecoder.h"

namespace brivane {

struct Engine;
struct Profile;
class OutputPluginHost;

// Field numbers of the 25-text block. Fields 16, 17 and 20 are never written.
enum MediaInfoField : int {
  kInfoCodedWidth = 0,        // "720 Pixels"
  kInfoCodedHeight = 1,       // "576 Pixels"
  kInfoVideoSize = 2,         // "720 x 576 Pixels"
  kInfoAspect = 3,            // "16:9"
  kInfoVideoBitRate = 4,      // "6000000 bps"
  kInfoOutputFrameRate = 5,   // "FILM 23.976 fps" once film was recognised
  kInfoFrameRate = 6,         // "PAL 25 fps"
  kInfoMpegVersion = 7,       // "MPEG 2"
  kInfoStructure = 8,         // "Progressive" or "Interlaced"
  kInfoSampleRate = 9,        // "48000 Hz"
  kInfoChannels = 10,         // "5.1 channels" (AC-3), "2 channels" (MPEG audio)
  kInfoAudioBitRate = 11,     // "192 Kbps"
  kInfoAudioFormat = 12,      // "Dolby Digital", "MPEG Audio"
  kInfoOutputWidth0 = 13,     // always "0 Pixels"
  kInfoOutputHeight0 = 14,    // always "0 Pixels"
  kInfoOutputSize = 15,       // the profile's picture after its filters
  kInfoOutputFps = 18,        // "25.00 fps"
  kInfoOutputVideo = 19,      // the output type's video compressor
  kInfoOutputRate = 21,       // "44100 Hz" or "No Audio"
  kInfoOutputChannels = 22,   // "2 channels (Stereo)" or "No Audio"
  kInfoOutputAudioBits = 23,  // "N/A" or "No Audio"
  kInfoOutputAudio = 24,      // the output type's audio format, or "No Audio"
};

struct MediaInfoTexts {
  static constexpr int kFields = 25;
  // A field holds at most this many bytes; longer texts (a module's
  // description) are cut at a character boundary.
  static constexpr size_t kFieldBytes = 1023;
  std::array<std::string, kFields> field;
};

// Where the texts come from. Null members stand for what does not exist.
struct MediaInfoSources {
  std::optional<VideoInfo> video;  // empty: no video decoder
  double displayRatio = 0.75;      // display height / width of the pictures
  // null: no audio extractor, or no frame header parsed yet.
  const AudioStreamInfo* audio = nullptr;
  const Profile* profile = nullptr;      // the profile in force (the open's copy)
  const Profile* listProfile = nullptr;  // the profile list's current one
  const OutputPluginHost* outputs = nullptr;
  int32_t outputIndex = 0;
};

// The whole block. False, with nothing written, without a video decoder or
// a profile; fields 16, 17 and 20 stay as they were.
bool composeMediaInfo(const MediaInfoSources& sources, MediaInfoTexts* out);
// Fields 9 to 12 alone: each "N/A" when audio is null.
void composeAudioInfo(const AudioStreamInfo* audio, MediaInfoTexts* out);

// The sources of the engine's open movie. Reads the extractor's facts into
// *audioScratch, which must outlive the result.
MediaInfoSources mediaInfoSources(const Engine& engine, const Profile& profile,
                                  const Profile& listProfile, AudioStreamInfo* audioScratch);

// The six texts of the media property dialog; all empty without a video
// decoder.
struct MediaProperties {
  std::string videoSize;  // "720 x 576 Pixels"
  std::string frameRate;  // "PAL 25 fps"
  std::string aspect;     // "4:3"
  std::string bitRate;    // "9000000 bps"
  std::string structure;  // "Interlaced"
  std::string totalSize;  // "700 Mbytes", whole MiB of the movie's length
};
MediaProperties mediaProperties(const VideoInfo* video, uint64_t lengthBytes);
MediaProperties mediaProperties(const Engine& engine);

// Names of the stream's codes: "" for a code no table knows.
std::string frameRateName(int32_t frameRateCode);
// MPEG-2 names display aspect ratios, MPEG-1 pel aspect ratios.
std::string aspectName(bool mpeg2, int32_t aspectRatioInformation);
// "AC-3" streams are "Dolby Digital"; the rest is MPEG audio.
std::string audioFormatLabel(AudioKind kind);

}  // namespace brivane
