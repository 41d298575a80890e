// SPDX-License-Identifier: GPL-2.0-or-later
// avi.mosm.plugin: the two exports, the commands, the settings block and the
// compile loop that feeds the AVI writer.
#include "plugins/avi/AviModule.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "plugin-api/mosm.h"
#include "plugins/avi/AVIOutputFile.h"
#include "plugins/avi/AviErrors.h"
#include "plugins/avi/VideoSequenceCompressor.h"

namespace brivane::avi {

namespace {

constexpr uint32_t kTypeCode = 0x444D4C32;  // "DML2" from the high byte down
const uint32_t kIds[1] = {0};

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

ModuleState& state() {
  static ModuleState s;
  return s;
}

std::string diagnostic(const std::string& text) {
  std::fprintf(stderr, "aviout: %s\n", text.c_str());
  return text;
}

// ---- the compile -------------------------------------------------------

struct Job {
  const MosmJob* job = nullptr;
  const MosmVideoDef* video = nullptr;
  const MosmAudioDef* audio = nullptr;
  uint32_t input = 0;         // kAccepts* of the pictures as the compressor gets them
  uint32_t pictureBytes = 0;  // of the host's pictures
  uint32_t chunkBytes = 0;    // of an uncompressed picture chunk
  std::vector<uint8_t> rgb;   // pictures packed to 3 bytes a pixel
};

void sendError(const MosmJob& job, const std::string& text) {
  diagnostic(text);
  MosmErrorReport r{8, text.c_str()};
  job.report(job.user, MOSM_REPORT_ERROR, &r);
}

// Fetches the next picture in the compressor's format; false when the host
// answered anything but 0 (its code in *code).
bool fetchPicture(Job& j, const uint8_t** picture, int32_t* code) {
  MosmVideoRequest req{};
  req.size = 24;
  *code = j.job->fetch(j.job->user, j.video->streamIndex, &req);
  if (*code != MOSM_FETCH_OK) return false;
  if (!req.picture || req.byteCount < j.pictureBytes)
    throw AviError("The host handed over a picture of " + std::to_string(req.byteCount) +
                   " bytes where " + std::to_string(j.pictureBytes) + " were expected.");
  const auto* p = static_cast<const uint8_t*>(req.picture);
  if (j.video->format == MOSM_FORMAT_RGB32) {
    // The three low bytes of each pixel, in order.
    const size_t pixels = static_cast<size_t>(j.video->width) * j.video->height;
    uint8_t* d = j.rgb.data();
    for (size_t i = 0; i < pixels; ++i, p += 4, d += 3) {
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    }
    *picture = j.rgb.data();
  } else {
    *picture = p;
  }
  return true;
}

std::string makeStatsPath() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/brivane-pass1-XXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) throw AviError("No private file for the first pass's statistics: " + path);
  ::close(fd);
  return path;
}

struct StatsFiles {
  std::string path;
  ~StatsFiles() {
    if (path.empty()) return;
    std::remove(path.c_str());
    // What encoders that keep their own statistics leave beside them.
    std::remove((path + ".mbtree").c_str());
    std::remove((path + ".temp").c_str());
    std::remove((path + ".mbtree.temp").c_str());
  }
};

int32_t compile(const MosmJob& mj) {
  ModuleState& s = state();
  Job j;
  j.job = &mj;
  if (!mj.fetch || !mj.report) return MOSM_COMPILE_NO_STREAM;
  for (uint32_t i = 0; i < mj.streamCount && i < 2 && mj.streams; ++i) {
    const auto* words = static_cast<const uint32_t*>(mj.streams[i]);
    if (!words) continue;
    if (words[1] == MOSM_STREAM_VIDEO && words[0] >= 36)
      j.video = static_cast<const MosmVideoDef*>(mj.streams[i]);
    else if (words[1] == MOSM_STREAM_AUDIO && words[0] >= 24)
      j.audio = static_cast<const MosmAudioDef*>(mj.streams[i]);
  }
  // The pacing counts pictures: a job without them has nothing to pace.
  if (!j.video) return MOSM_COMPILE_NO_STREAM;
  const MosmVideoDef& v = *j.video;
  const uint64_t pixels = static_cast<uint64_t>(v.width) * v.height;
  if (v.width == 0 || v.height == 0 || v.width > 16384 || v.height > 16384 || v.rate == 0 ||
      v.scale == 0)
    return MOSM_COMPILE_NO_STREAM;
  switch (v.format) {
    case MOSM_FORMAT_RGB32:
      j.input = kAcceptsRgb24;
      j.pictureBytes = static_cast<uint32_t>(pixels * 4);
      j.chunkBytes = static_cast<uint32_t>(pixels * 3);
      break;
    case MOSM_FORMAT_YV12:
      j.input = kAcceptsYv12;
      j.pictureBytes = j.chunkBytes =
          static_cast<uint32_t>(pixels + 2 * ((v.width / 2) * (v.height / 2)));
      break;
    case MOSM_FORMAT_YUY2:
      j.input = kAcceptsYuy2;
      j.pictureBytes = j.chunkBytes = static_cast<uint32_t>(pixels * 2);
      break;
    default:
      return MOSM_COMPILE_NO_STREAM;
  }
  if (j.audio && (j.audio->samplesPerSecond == 0 || j.audio->channels == 0 ||
                  j.audio->channels > 8 || j.audio->bitsPerSample != 16))
    return MOSM_COMPILE_NO_STREAM;

  // Does the choice still fit this job?
  buildUsable(s, v.width, v.height);
  const bool compressed = s.chosenSet && s.chosen.handler != 0;
  std::string refusal;
  if (compressed) {
    const Compressor* c = findByHandler(s.usable, s.chosen.handler);
    if (!c || !(c->accepted & j.input))
      refusal = "The video compressor " + s.chosen.description + " cannot take " +
                std::to_string(v.width) + "x" + std::to_string(v.height) +
                " pictures in this format.";
    else
      s.chosen.accepted = c->accepted;
  }
  std::vector<uint8_t> audioFormat;
  std::string audioEncoder;
  if (j.audio && !s.chosenAudio.empty()) {
    const auto drivers = audioDrivers(j.audio->samplesPerSecond, j.audio->channels);
    for (const auto& d : drivers)
      for (const auto& f : d.formats)
        if (d.id == s.chosenDriver && formatTag(f.bytes) == formatTag(s.chosenAudio) &&
            formatAvgBytes(f.bytes) == formatAvgBytes(s.chosenAudio)) {
          audioFormat = f.bytes;
          audioEncoder = d.encoderName;
        }
    if (audioFormat.empty() && refusal.empty())
      refusal = "The audio format " + s.audioName + " is not offered for " +
                std::to_string(j.audio->samplesPerSecond) + " Hz sound.";
  }
  if (!refusal.empty()) {
    // The user chooses again where a window can be shown; else the reason.
    if (!runOptionsDialog(s)) {
      sendError(mj, refusal);
      return MOSM_COMPILE_REFUSED;
    }
    return compile(mj);
  }

  StatsFiles stats;
  int32_t result = MOSM_COMPILE_DONE;
  VideoSequenceCompressor compressor;
  const bool twoPass = mj.twoPass && compressed;
  if (compressed && v.format == MOSM_FORMAT_RGB32) j.rgb.resize(static_cast<size_t>(pixels) * 3);
  if (!compressed && v.format == MOSM_FORMAT_RGB32) j.rgb.resize(static_cast<size_t>(pixels) * 3);

  try {
    if (twoPass) {
      stats.path = makeStatsPath();
      compressor.open(s.chosen, v.width, v.height, v.rate, v.scale, j.input, s.chosen.state[1],
                      EncodePass::First, stats.path);
      const auto discard = [](const uint8_t*, uint32_t, bool) {};
      const uint8_t* picture = nullptr;
      int32_t code = 0;
      while (fetchPicture(j, &picture, &code)) compressor.compress(picture, discard);
      if (code == MOSM_FETCH_END) return MOSM_COMPILE_STOPPED;
      if (code != MOSM_FETCH_PASS_DONE) return MOSM_COMPILE_FAILED;
      compressor.finish(discard);
      compressor.close();
    }
    if (compressed)
      compressor.open(s.chosen, v.width, v.height, v.rate, v.scale, j.input,
                      s.chosen.state[twoPass ? 2 : 0],
                      twoPass ? EncodePass::Second : EncodePass::Single, stats.path);
  } catch (const AviError& e) {
    sendError(mj, std::string("There was an error opening the video codec. \nMake sure the video "
                              "codec selected supports the processing format.\n") +
                      e.what());
    return MOSM_COMPILE_FAILED;
  }

  AudioConverter converter;
  const uint32_t channels = j.audio ? j.audio->channels : 0;
  const uint32_t rateHz = j.audio ? j.audio->samplesPerSecond : 0;
  try {
    if (!audioFormat.empty()) converter.open(audioEncoder, audioFormat, rateHz, channels);
  } catch (const AviError& e) {
    sendError(mj, e.what());
    return MOSM_COMPILE_FAILED;
  }
  if (audioFormat.empty() && j.audio) audioFormat = pcmFormat(rateHz, channels, 16);

  auto writer = std::make_unique<AVIOutputFile>();
  if (const char* limit = std::getenv("BRIVANE_TEST_AVI_RIFF_LIMIT"))
    writer->setRiffLimitForTesting(std::strtoull(limit, nullptr, 0));
  AviStreamHeader& vh = writer->video().header();
  std::vector<uint8_t> videoFormat;
  if (compressed) {
    videoFormat = compressor.outputFormat();
  } else {
    const uint16_t bits = v.format == MOSM_FORMAT_YV12   ? 12
                          : v.format == MOSM_FORMAT_YUY2 ? 16
                                                         : 24;
    const uint32_t code = v.format == MOSM_FORMAT_YV12   ? fourcc("YV12")
                          : v.format == MOSM_FORMAT_YUY2 ? fourcc("YUY2")
                                                         : 0;
    for (uint32_t w : {40u, v.width, v.height}) put32(videoFormat, w);
    videoFormat.push_back(1);
    videoFormat.push_back(0);
    videoFormat.push_back(static_cast<uint8_t>(bits));
    videoFormat.push_back(static_cast<uint8_t>(bits >> 8));
    put32(videoFormat, code);
    for (int i = 0; i < 5; ++i) put32(videoFormat, 0);
  }
  vh.handler = static_cast<uint32_t>(videoFormat[16]) | videoFormat[17] << 8 |
               videoFormat[18] << 16 | static_cast<uint32_t>(videoFormat[19]) << 24;
  vh.scale = v.scale;
  vh.rate = v.rate;
  vh.suggestedBufferSize = v.width * v.height * 3;
  vh.quality = 0xFFFFFFFF;
  vh.frame[2] = static_cast<int16_t>(v.width);
  vh.frame[3] = static_cast<int16_t>(v.height);
  writer->video().setFormat(videoFormat);
  writer->video().setCompressed(compressed);
  if (j.audio) {
    AviStreamHeader& ah = writer->audio().header();
    ah.scale = ah.sampleSize = formatBlockAlign(audioFormat);
    ah.rate = formatAvgBytes(audioFormat);
    writer->audio().setFormat(audioFormat);
  }

  uint64_t pictures = 0;      // n of the pacing
  uint64_t samplesIn = 0;     // received from the host
  uint64_t encodedBytes = 0;  // converted sound written
  std::vector<uint8_t> sound;
  auto reportVideo = [&](uint32_t size, bool key) {
    MosmVideoReport r{20, 0, key ? 1u : 0u, size, 0};
    mj.report(mj.user, static_cast<int32_t>(v.streamIndex), &r);
  };
  const auto writePicture = [&](const uint8_t* data, uint32_t size, bool key) {
    writer->video().write(key ? kKeyFrame : 0, data, size, 1);
    reportVideo(size, key);
  };
  const auto writeSound = [&]() {
    if (sound.empty()) return;
    writer->audio().write(kKeyFrame, sound.data(), static_cast<uint32_t>(sound.size()), 0);
    encodedBytes += sound.size();
    MosmAudioReport r{8, static_cast<uint32_t>(sound.size())};
    mj.report(mj.user, static_cast<int32_t>(j.audio->streamIndex), &r);
    sound.clear();
  };
  // Sound up to the start of picture n, rounded once: no drift, however odd
  // the frame rate.
  const auto fetchSoundUpTo = [&](uint64_t n) -> bool {
    const uint64_t target = (n * v.scale * rateHz + v.rate / 2) / v.rate;
    MosmAudioRequest req{};
    req.size = 20;
    req.samplesWanted = target > samplesIn ? static_cast<uint32_t>(target - samplesIn) : 0;
    if (mj.fetch(mj.user, j.audio->streamIndex, &req) != MOSM_FETCH_OK) return false;
    const uint32_t frameBytes = channels * 2;
    const uint32_t frames = req.data ? req.byteCount / frameBytes : 0;
    samplesIn += frames;
    const auto* pcm = static_cast<const int16_t*>(req.data);
    if (frames) {
      if (!s.chosenAudio.empty())
        converter.feed(pcm, frames, sound);
      else
        sound.assign(static_cast<const uint8_t*>(req.data),
                     static_cast<const uint8_t*>(req.data) + frames * frameBytes);
    }
    writeSound();
    return true;
  };

  std::string failure;
  try {
    writer->init(mj.outputPath, v.width, v.height, true, j.audio != nullptr, true);
    while (true) {
      const uint8_t* picture = nullptr;
      int32_t code = 0;
      if (!fetchPicture(j, &picture, &code)) {
        // The sound of the last picture's period, which the pacing owes.
        if (code == MOSM_FETCH_END && j.audio) fetchSoundUpTo(pictures);
        break;
      }
      if (compressed)
        compressor.compress(picture, writePicture);
      else
        writePicture(picture, j.chunkBytes, true);
      if (j.audio && !fetchSoundUpTo(pictures)) break;
      MosmSizeReport size{16, 0, writer->position()};
      mj.report(mj.user, MOSM_REPORT_SIZE, &size);
      ++pictures;
    }
    if (compressed) compressor.finish(writePicture);
    if (!s.chosenAudio.empty()) {
      converter.flush(sound);
      writeSound();
    }
  } catch (const std::bad_alloc&) {
    failure = "Out of memory";
  } catch (const AviError& e) {
    failure = e.what();
  }

  // The file is finished up to its last chunk, whatever stopped the loop.
  if (j.audio && formatTag(audioFormat) == 0x55 && samplesIn > 0) {
    std::vector<uint8_t> f = writer->audio().format();
    setFormatAvgBytes(f, static_cast<uint32_t>(encodedBytes * rateHz / samplesIn));
    writer->audio().header().rate = formatAvgBytes(f);
    writer->audio().setFormat(f);
  }
  try {
    writer->finalize();
  } catch (const AviError& e) {
    if (failure.empty()) failure = e.what();
  }
  writer.reset();
  if (!failure.empty()) {
    sendError(mj, failure);
    result = MOSM_COMPILE_FAILED;
  }
  return result;
}

}  // namespace

void buildUsable(ModuleState& s, uint32_t width, uint32_t height) {
  if (s.usableBuilt && s.usableWidth == width && s.usableHeight == height) return;
  s.usable.clear();
  for (auto& c : s.installed) {
    c.accepted = acceptedAt(c, width, height);
    if (c.accepted) s.usable.push_back(c);
  }
  s.usableWidth = width;
  s.usableHeight = height;
  s.usableBuilt = true;
}

void buildDefaultAudio(ModuleState& s) {
  s.audio = audioDrivers(44100, 2);
  addAudioFormats(s.audio, 48000, 2);
}

namespace {

int32_t command(uint32_t cmd, uintptr_t p1, uintptr_t p2) {
  ModuleState& s = state();
  switch (cmd) {
    case MOSM_CMD_INFO: {
      auto* info = reinterpret_cast<MosmInfo*>(p1);
      if (!info) return 1;
      std::memset(info, 0, sizeof *info);
      std::strcpy(info->name, "aviout");
      info->typeCode = kTypeCode;
      info->capability1 = 1;
      info->capability2 = 1;
      info->twoPass = 1;
      s = ModuleState{};
      s.installed = installedCompressors();
      buildDefaultAudio(s);
      return 0;
    }
    case MOSM_CMD_SHUTDOWN:
      s.usable.clear();
      s.usableBuilt = false;
      return 0;
    case MOSM_CMD_COMPILE:
      if (!p1) return MOSM_COMPILE_NO_STREAM;
      return compile(*reinterpret_cast<const MosmJob*>(p1));
    case MOSM_CMD_QUERY:
      if (!p2) return 0;
      refreshNames(s);
      if (p1 == MOSM_QUERY_VIDEO_FORMATS) {
        uint32_t formats = 0;
        if (s.chosenSet && s.chosen.handler == 0) {
          formats = kUncompressedSet;
        } else if (s.chosenSet) {
          buildUsable(s, s.usableWidth, s.usableHeight);
          const Compressor* c = findByHandler(s.usable, s.chosen.handler);
          formats = c ? c->accepted : 0;
        }
        std::memcpy(reinterpret_cast<void*>(p2), &formats, 4);
        std::strcpy(reinterpret_cast<char*>(p2) + 4, s.videoName.substr(0, 250).c_str());
      } else if (p1 == MOSM_QUERY_AUDIO_FORMAT) {
        std::strcpy(reinterpret_cast<char*>(p2), s.audioName.substr(0, 250).c_str());
      } else if (p1 == MOSM_QUERY_SETTINGS) {
        s.settingsBlock = buildSettingsBlock(s);
        auto* answer = reinterpret_cast<MosmSettingsBlock*>(p2);
        answer->data = s.settingsBlock.data();
        answer->sizeBytes = static_cast<uint32_t>(s.settingsBlock.size());
      } else if (p1 == MOSM_QUERY_EXTENSION) {
        std::strcpy(reinterpret_cast<char*>(p2), "avi");
      }
      return 0;
    case MOSM_CMD_SET_SETTINGS: {
      if (p1 != 0 || !p2) return 0;
      const auto* pair = reinterpret_cast<const MosmSettingsBlock*>(p2);
      restoreSettingsBlock(s, static_cast<const uint8_t*>(pair->data), pair->sizeBytes);
      return 0;
    }
    case MOSM_CMD_CONFIGURE:
      buildDefaultAudio(s);
      buildUsable(s, 640, 480);
      runOptionsDialog(s);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

}  // namespace brivane::avi

using brivane::avi::diagnostic;

MOSM_EXPORT int32_t tqoutentry_getids(const uint32_t** ids) {
  if (ids) *ids = brivane::avi::kIds;
  return 1;
}

MOSM_EXPORT int32_t tqoutentry(uint32_t, uint32_t command, uintptr_t p1, uintptr_t p2) {
  // Nothing thrown inside may cross into the host.
  const int32_t failed = command == MOSM_CMD_INFO      ? 1
                         : command == MOSM_CMD_COMPILE ? MOSM_COMPILE_FAILED
                                                       : 0;
  try {
    return brivane::avi::command(command, p1, p2);
  } catch (const std::exception& e) {
    diagnostic(e.what());
  } catch (...) {
    diagnostic("unknown failure");
  }
  return failed;
}
