// SPDX-License-Identifier: GPL-2.0-or-later
// The media information texts of the open movie and of its output.
#include "engine/MediaInfo.h"

#include <charconv>
#include <cstdio>
#include <iterator>

#include "audio/AudioExtractor.h"
#include "base/StringTable.h"
#include "engine/Engine.h"
#include "engine/OutputPluginHost.h"
#include "engine/ProfilePicture.h"
#include "picture/PictureFilterChain.h"
#include "settings/Profile.h"

namespace brivane {

namespace {

constexpr const char* kNotAvailable = "N/A";
constexpr const char* kNoAudio = "No Audio";
constexpr int kPrivateStream1 = 0xBD;

template <class... Args>
std::string format(const char* pattern, Args... args) {
  // snprintf stops at 255 bytes plus the terminator, so a longer result comes back cut rather than
  // overflowing.
  char text[256];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

std::string pixels(int32_t value) { return format("%d %s", value, lookupText(textid::kPixels)); }

std::string pixels(int32_t width, int32_t height) {
  return format("%d x %d %s", width, height, lookupText(textid::kPixels));
}

std::string bitsPerSecond(int32_t bitRateValue) {
  // The value is scaled by 400 in 64 bits so a large one cannot overflow int: 15000 gives "6000000
  // bps".
  return format("%lld bps", static_cast<long long>(bitRateValue) * 400);
}

// A module's answer goes into a field of bounded size; a cut must not leave
// half a UTF-8 character behind.
std::string bounded(std::string text) {
  if (text.size() <= MediaInfoTexts::kFieldBytes) return text;
  size_t end = MediaInfoTexts::kFieldBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string structureName(int32_t progressiveFrame) {
  return lookupText(progressiveFrame ? textid::kProgressive : textid::kInterlaced);
}

std::string framesPerSecond(const Profile& profile) {
  // The 23976 numerator is matched before the denominator is looked at, so it gets its fixed text
  // even with a denominator of 0. Other rates print two decimals: 30000/1001 as "29.97 fps" and
  // 25/1 as "25.00 fps".
  if (profile.frameRateNumerator == 23976) return "23.976 fps";
  if (profile.frameRateDenominator == 0) return kNotAvailable;
  // Not printf: the window's toolkit sets the user's locale, which may write
  // "29,97" where every other rate text of the program has a point.
  char text[64];
  const double rate =
      static_cast<double>(profile.frameRateNumerator) / profile.frameRateDenominator;
  const auto end = std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed, 2).ptr;
  return std::string(text, end) + " fps";
}

}  // namespace

std::string frameRateName(int32_t frameRateCode) {
  static const char* const kNames[] = {
      "Unexpected",  "FILM 23.976 fps", "FILM 24 fps",    "PAL 25 fps",  "NTSC 29.97 fps",
      "NTSC 30 fps", "PAL 50 fps",      "NTSC 59.94 fps", "NTSC 60 fps",
  };
  // A code outside the table gives an empty string, not "Unexpected", which is code 0.
  if (frameRateCode < 0 || frameRateCode >= static_cast<int32_t>(std::size(kNames))) return {};
  return kNames[frameRateCode];
}

std::string aspectName(bool mpeg2, int32_t code) {
  static const char* const kDisplayAspects[] = {"Unexpected", "1.0", "4:3", "16:9", "2.21:1"};
  static const char* const kPelAspects[] = {
      "Unexpected", "1.0",       "SAR 0.6735",       "16:9 PAL",        "SAR 0.7615",
      "SAR 0.8055", "16:9 NTSC", "SAR 0.8935",       "4:3 CCIR601 PAL", "SAR 0.9815",
      "1.0255",     "1.0695",    "4:3 CCIR601 NTSC",
  };
  if (code < 0) return {};
  // MPEG-2 codes index the display aspects and MPEG-1 codes the pel aspects. A negative code, or
  // one past either table, gives an empty string.
  if (mpeg2)
    return code < static_cast<int32_t>(std::size(kDisplayAspects)) ? kDisplayAspects[code] : "";
  return code < static_cast<int32_t>(std::size(kPelAspects)) ? kPelAspects[code] : "";
}

std::string audioFormatLabel(AudioKind kind) {
  return kind == AudioKind::Ac3 ? "Dolby Digital" : "MPEG Audio";
}

void composeAudioInfo(const AudioStreamInfo* audio, MediaInfoTexts* out) {
  auto& f = out->field;
  if (!audio) {
    // Without audio facts the four audio fields read "N/A", so no text of an earlier call is left
    // in them.
    for (int k : {kInfoSampleRate, kInfoChannels, kInfoAudioBitRate, kInfoAudioFormat})
      f[k] = kNotAvailable;
    return;
  }
  f[kInfoSampleRate] = format("%d Hz", audio->sampleRate);
  // Only AC-3 shows the low-frequency channel as a decimal: 5 channels with lfe give "5.1
  // channels", while MPEG audio with 2 gives "2 channels".
  f[kInfoChannels] = audio->kind == AudioKind::Ac3
                         ? format("%d.%d channels", audio->channels, audio->lfe ? 1 : 0)
                         : format("%d channels", audio->channels);
  f[kInfoAudioBitRate] = format("%d Kbps", audio->bitrate);
  f[kInfoAudioFormat] = audioFormatLabel(audio->kind);
}

bool composeMediaInfo(const MediaInfoSources& s, MediaInfoTexts* out) {
  // Returns false without writing any field when there is no output, no video facts or no profile.
  // mediaInfoSources leaves video unset when no decoder exists.
  if (!out || !s.video || !s.profile) return false;
  const VideoInfo& v = *s.video;
  auto& f = out->field;
  f[kInfoCodedWidth] = pixels(v.codedWidth);
  f[kInfoCodedHeight] = pixels(v.codedHeight);
  f[kInfoVideoSize] = pixels(v.codedWidth, v.codedHeight);
  f[kInfoAspect] = aspectName(v.mpeg2 != 0, v.aspectRatioInformation);
  f[kInfoVideoBitRate] = bitsPerSecond(v.bitRateValue);
  f[kInfoOutputFrameRate] = frameRateName(v.outputFrameRateCode);
  f[kInfoFrameRate] = frameRateName(v.frameRateCode);
  f[kInfoMpegVersion] = v.mpeg2 ? "MPEG 2" : "MPEG 1";
  f[kInfoStructure] = structureName(v.progressiveFrame);
  composeAudioInfo(s.audio, out);

  std::string video, audio;
  // describe fills both texts at once. When it fails, or there are no output modules, the output
  // video and output audio fields are blank.
  const bool described = s.outputs && s.outputs->describe(s.outputIndex, &video, &audio);
  f[kInfoOutputVideo] = described ? bounded(video) : std::string();
  f[kInfoOutputWidth0] = pixels(0);
  f[kInfoOutputHeight0] = pixels(0);

  // The size an output would have: the list's profile's filters applied to
  // this movie's pictures. A chain the profile cannot build keeps the
  // pictures as they are.
  const Profile& picture = s.listProfile ? *s.listProfile : *s.profile;
  PictureFilterChain chain;
  if (chain.build(pictureParametersOf(picture, v.codedWidth, v.codedHeight, s.displayRatio)))
    f[kInfoOutputSize] = pixels(chain.outputWidth(), chain.outputHeight());
  else
    f[kInfoOutputSize] = pixels(v.codedWidth, v.codedHeight);

  // Only audio mode 2 fills the output audio fields, with the profile's sample rate and two
  // channels. Every other mode writes "No Audio" into all four.
  if (s.profile->audioMode == 2) {
    f[kInfoOutputRate] = format("%d Hz", s.profile->outputSampleRate);
    f[kInfoOutputChannels] = format("%d channels (Stereo)", 2);
    f[kInfoOutputAudioBits] = kNotAvailable;
    f[kInfoOutputAudio] = described ? bounded(audio) : std::string();
  } else {
    for (int k : {kInfoOutputRate, kInfoOutputChannels, kInfoOutputAudioBits, kInfoOutputAudio})
      f[k] = kNoAudio;
  }
  f[kInfoOutputFps] = framesPerSecond(*s.profile);
  return true;
}

MediaInfoSources mediaInfoSources(const Engine& engine, const Profile& profile,
                                  const Profile& listProfile, AudioStreamInfo* audioScratch) {
  MediaInfoSources s;
  if (engine.videoDecoder) {
    s.video = engine.videoDecoder->getInfo();
    s.displayRatio = engine.videoDecoder->displayRatio();
  }
  // Until the chosen track is first decoded the extractor may still hold the
  // facts of the track it probed first: those would describe another track.
  const AudioExtractor* ex = engine.audioExtractor.get();
  // Sub-stream ids are compared only for private stream 1, the one id whose audio tracks isInClass
  // tells apart by sub-stream.
  const bool chosenTrack =
      ex && ex->streamId() == engine.audioStreamId &&
      (engine.audioStreamId != kPrivateStream1 || ex->subStreamId() == engine.audioSubStreamId);
  // When the track does not match, no scratch is given or streamInfo fails, s.audio stays null and
  // the audio fields read "N/A".
  if (chosenTrack && audioScratch && ex->streamInfo(audioScratch)) s.audio = audioScratch;
  s.profile = &profile;
  s.listProfile = &listProfile;
  s.outputs = &engine.outputModules;
  s.outputIndex = engine.outputModuleIndex;
  return s;
}

MediaProperties mediaProperties(const VideoInfo* video, uint64_t lengthBytes) {
  MediaProperties p;
  // Without video facts the default properties come back; the total size is not filled either.
  if (!video) return p;
  p.videoSize = pixels(video->codedWidth, video->codedHeight);
  p.frameRate = frameRateName(video->frameRateCode);
  p.aspect = aspectName(video->mpeg2 != 0, video->aspectRatioInformation);
  p.bitRate = bitsPerSecond(video->bitRateValue);
  p.structure = structureName(video->progressiveFrame);
  // Bytes are shifted down by 20 and so truncated to whole mebibytes: 4700000000 bytes give "4482
  // Mbytes".
  p.totalSize = format("%llu Mbytes", static_cast<unsigned long long>(lengthBytes >> 20));
  return p;
}

MediaProperties mediaProperties(const Engine& engine) {
  if (!engine.videoDecoder) return mediaProperties(nullptr, movieLength(engine));
  // getInfo's result is kept in a local so that the pointer handed on stays valid for the call.
  const VideoInfo video = engine.videoDecoder->getInfo();
  return mediaProperties(&video, movieLength(engine));
}

}  // namespace brivane
