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

// The job's video and audio definitions, at most one of each among the
// first two streams.
void findStreams(Job& j) {
  const MosmJob& mj = *j.job;
  for (uint32_t i = 0; i < mj.streamCount && i < 2 && mj.streams; ++i) {
    const auto* words = static_cast<const uint32_t*>(mj.streams[i]);
    if (!words) continue;
    if (words[1] == MOSM_STREAM_VIDEO && words[0] >= 36)
      j.video = static_cast<const MosmVideoDef*>(mj.streams[i]);
    else if (words[1] == MOSM_STREAM_AUDIO && words[0] >= 24)
      j.audio = static_cast<const MosmAudioDef*>(mj.streams[i]);
  }
}

// The sizes of the host's pictures and of the chunks they become; false for
// pictures the module cannot take.
bool sizePictures(Job& j) {
  const MosmVideoDef& v = *j.video;
  const uint64_t pixels = static_cast<uint64_t>(v.width) * v.height;
  if (v.width == 0 || v.height == 0 || v.width > 16384 || v.height > 16384 || v.rate == 0 ||
      v.scale == 0)
    return false;
  switch (v.format) {
    case MOSM_FORMAT_RGB32:
      j.input = kAcceptsRgb24;
      j.pictureBytes = static_cast<uint32_t>(pixels * 4);
      j.chunkBytes = static_cast<uint32_t>(pixels * 3);
      j.rgb.resize(static_cast<size_t>(pixels) * 3);
      return true;
    case MOSM_FORMAT_YV12:
      j.input = kAcceptsYv12;
      j.pictureBytes = j.chunkBytes =
          static_cast<uint32_t>(pixels + 2 * ((v.width / 2) * (v.height / 2)));
      return true;
    case MOSM_FORMAT_YUY2:
      j.input = kAcceptsYuy2;
      j.pictureBytes = j.chunkBytes = static_cast<uint32_t>(pixels * 2);
      return true;
    default:
      return false;
  }
}

// MOSM_COMPILE_NO_STREAM for a job the module cannot take, else
// MOSM_COMPILE_DONE.
int32_t readJob(const MosmJob& mj, Job& j) {
  j.job = &mj;
  if (!mj.fetch || !mj.report) return MOSM_COMPILE_NO_STREAM;
  findStreams(j);
  // The pacing counts pictures: a job without them has nothing to pace.
  if (!j.video || !sizePictures(j)) return MOSM_COMPILE_NO_STREAM;
  if (j.audio && (j.audio->samplesPerSecond == 0 || j.audio->channels == 0 ||
                  j.audio->channels > 8 || j.audio->bitsPerSample != 16))
    return MOSM_COMPILE_NO_STREAM;
  return MOSM_COMPILE_DONE;
}

// The user's choice as it applies to one job.
struct Choice {
  bool compressed = false;
  std::vector<uint8_t> audioFormat;  // empty: uncompressed PCM
  std::string audioEncoder;
};

// Why the chosen video compressor cannot take the job's pictures; "" when it
// can (or when the video stays uncompressed).
std::string videoRefusal(ModuleState& s, const Job& j, Choice& choice) {
  const MosmVideoDef& v = *j.video;
  buildUsable(s, v.width, v.height);
  choice.compressed = s.chosenSet && s.chosen.handler != 0;
  if (!choice.compressed) return "";
  const Compressor* c = findByHandler(s.usable, s.chosen.handler);
  if (!c || !(c->accepted & j.input))
    return "The video compressor " + s.chosen.description + " cannot take " +
           std::to_string(v.width) + "x" + std::to_string(v.height) + " pictures in this format.";
  s.chosen.accepted = c->accepted;
  return "";
}

// Why the chosen audio format is not offered for the job's sound; "" when it
// is (or when the sound stays uncompressed).
std::string audioRefusal(const ModuleState& s, const Job& j, Choice& choice) {
  if (!j.audio || s.chosenAudio.empty()) return "";
  const auto drivers = audioDrivers(j.audio->samplesPerSecond, j.audio->channels);
  for (const auto& d : drivers)
    for (const auto& f : d.formats)
      if (d.id == s.chosenDriver && formatTag(f.bytes) == formatTag(s.chosenAudio) &&
          formatAvgBytes(f.bytes) == formatAvgBytes(s.chosenAudio)) {
        choice.audioFormat = f.bytes;
        choice.audioEncoder = d.encoderName;
      }
  if (!choice.audioFormat.empty()) return "";
  return "The audio format " + s.audioName + " is not offered for " +
         std::to_string(j.audio->samplesPerSecond) + " Hz sound.";
}

// Does the choice still fit this job? Where it does not, the user chooses
// again where a window can be shown, as often as it takes; else the job ends
// with the reason.
bool settleChoice(ModuleState& s, const Job& j, Choice& choice) {
  while (true) {
    choice = Choice{};
    std::string refusal = videoRefusal(s, j, choice);
    const std::string audio = audioRefusal(s, j, choice);
    if (refusal.empty()) refusal = audio;
    if (refusal.empty()) return true;
    if (!runOptionsDialog(s)) {
      sendError(*j.job, refusal);
      return false;
    }
  }
}

// One compile: the pictures and sound of a job, fetched, compressed and
// written in pace with each other.
class Compile {
 public:
  Compile(ModuleState& s, Job& j, Choice& choice)
      : m_s(s), m_j(j), m_mj(*j.job), m_v(*j.video), m_choice(choice) {}

  int32_t run() {
    if (const int32_t ended = openVideo(); ended != MOSM_COMPILE_DONE) return ended;
    if (const int32_t ended = openAudio(); ended != MOSM_COMPILE_DONE) return ended;
    setUpWriter();
    const std::string failure = writeAll();
    const std::string closing = finishFile();
    return reportFailure(failure.empty() ? closing : failure);
  }

 private:
  int32_t openVideo();
  int32_t runFirstPass();
  int32_t openAudio();
  void setUpWriter();
  std::vector<uint8_t> uncompressedFormat() const;
  std::string writeAll();
  void writePicture(const uint8_t* data, uint32_t size, bool key);
  void writeSound();
  bool fetchSoundUpTo(uint64_t n);
  std::string finishFile();
  int32_t reportFailure(const std::string& failure);

  ModuleState& m_s;
  Job& m_j;
  const MosmJob& m_mj;
  const MosmVideoDef& m_v;
  Choice& m_choice;
  StatsFiles m_stats;  // removed after the compressor that wrote them is gone
  VideoSequenceCompressor m_compressor;
  AudioConverter m_converter;
  std::unique_ptr<AVIOutputFile> m_writer;
  uint32_t m_channels = 0;
  uint32_t m_rateHz = 0;
  uint64_t m_pictures = 0;      // n of the pacing
  uint64_t m_samplesIn = 0;     // received from the host
  uint64_t m_encodedBytes = 0;  // converted sound written
  std::vector<uint8_t> m_sound;
};

// The first pass, when asked for, and the compressor for the pass that
// writes. MOSM_COMPILE_DONE when the compile goes on, else the code it ends
// with.
int32_t Compile::openVideo() {
  const bool twoPass = m_mj.twoPass && m_choice.compressed;
  try {
    if (twoPass) {
      const int32_t ended = runFirstPass();
      if (ended != MOSM_COMPILE_DONE) return ended;
    }
    if (m_choice.compressed)
      m_compressor.open(m_s.chosen, m_v.width, m_v.height, m_v.rate, m_v.scale, m_j.input,
                        m_s.chosen.state[twoPass ? 2 : 0],
                        twoPass ? EncodePass::Second : EncodePass::Single, m_stats.path);
  } catch (const AviError& e) {
    sendError(m_mj, std::string("There was an error opening the video codec. \nMake sure the video "
                                "codec selected supports the processing format.\n") +
                        e.what());
    return MOSM_COMPILE_FAILED;
  }
  return MOSM_COMPILE_DONE;
}

// Every picture through the compressor once, for its statistics only;
// MOSM_COMPILE_DONE when the host ended the pass as a first pass ends.
int32_t Compile::runFirstPass() {
  m_stats.path = makeStatsPath();
  m_compressor.open(m_s.chosen, m_v.width, m_v.height, m_v.rate, m_v.scale, m_j.input,
                    m_s.chosen.state[1], EncodePass::First, m_stats.path);
  const auto discard = [](const uint8_t*, uint32_t, bool) {};
  const uint8_t* picture = nullptr;
  int32_t code = 0;
  while (fetchPicture(m_j, &picture, &code)) m_compressor.compress(picture, discard);
  if (code == MOSM_FETCH_END) return MOSM_COMPILE_STOPPED;
  if (code != MOSM_FETCH_PASS_DONE) return MOSM_COMPILE_FAILED;
  m_compressor.finish(discard);
  m_compressor.close();
  return MOSM_COMPILE_DONE;
}

int32_t Compile::openAudio() {
  m_channels = m_j.audio ? m_j.audio->channels : 0;
  m_rateHz = m_j.audio ? m_j.audio->samplesPerSecond : 0;
  try {
    if (!m_choice.audioFormat.empty())
      m_converter.open(m_choice.audioEncoder, m_choice.audioFormat, m_rateHz, m_channels);
  } catch (const AviError& e) {
    sendError(m_mj, e.what());
    return MOSM_COMPILE_FAILED;
  }
  if (m_choice.audioFormat.empty() && m_j.audio)
    m_choice.audioFormat = pcmFormat(m_rateHz, m_channels, 16);
  return MOSM_COMPILE_DONE;
}

// The bitmap header of pictures written as the host hands them over.
std::vector<uint8_t> Compile::uncompressedFormat() const {
  const uint16_t bits = m_v.format == MOSM_FORMAT_YV12   ? 12
                        : m_v.format == MOSM_FORMAT_YUY2 ? 16
                                                         : 24;
  const uint32_t code = m_v.format == MOSM_FORMAT_YV12   ? fourcc("YV12")
                        : m_v.format == MOSM_FORMAT_YUY2 ? fourcc("YUY2")
                                                         : 0;
  std::vector<uint8_t> format;
  for (uint32_t w : {40u, m_v.width, m_v.height}) put32(format, w);
  format.push_back(1);
  format.push_back(0);
  format.push_back(static_cast<uint8_t>(bits));
  format.push_back(static_cast<uint8_t>(bits >> 8));
  put32(format, code);
  for (int i = 0; i < 5; ++i) put32(format, 0);
  return format;
}

// The writer with the streams' headers and formats; the file is not opened
// yet.
void Compile::setUpWriter() {
  m_writer = std::make_unique<AVIOutputFile>();
  if (const char* limit = std::getenv("BRIVANE_TEST_AVI_RIFF_LIMIT"))
    m_writer->setRiffLimitForTesting(std::strtoull(limit, nullptr, 0));
  const std::vector<uint8_t> videoFormat =
      m_choice.compressed ? m_compressor.outputFormat() : uncompressedFormat();
  AviStreamHeader& vh = m_writer->video().header();
  vh.handler = static_cast<uint32_t>(videoFormat[16]) | videoFormat[17] << 8 |
               videoFormat[18] << 16 | static_cast<uint32_t>(videoFormat[19]) << 24;
  vh.scale = m_v.scale;
  vh.rate = m_v.rate;
  vh.suggestedBufferSize = m_v.width * m_v.height * 3;
  vh.quality = 0xFFFFFFFF;
  vh.frame[2] = static_cast<int16_t>(m_v.width);
  vh.frame[3] = static_cast<int16_t>(m_v.height);
  m_writer->video().setFormat(videoFormat);
  m_writer->video().setCompressed(m_choice.compressed);
  if (m_j.audio) {
    AviStreamHeader& ah = m_writer->audio().header();
    ah.scale = ah.sampleSize = formatBlockAlign(m_choice.audioFormat);
    ah.rate = formatAvgBytes(m_choice.audioFormat);
    m_writer->audio().setFormat(m_choice.audioFormat);
  }
}

void Compile::writePicture(const uint8_t* data, uint32_t size, bool key) {
  m_writer->video().write(key ? kKeyFrame : 0, data, size, 1);
  MosmVideoReport r{20, 0, key ? 1u : 0u, size, 0};
  m_mj.report(m_mj.user, static_cast<int32_t>(m_v.streamIndex), &r);
}

void Compile::writeSound() {
  if (m_sound.empty()) return;
  m_writer->audio().write(kKeyFrame, m_sound.data(), static_cast<uint32_t>(m_sound.size()), 0);
  m_encodedBytes += m_sound.size();
  MosmAudioReport r{8, static_cast<uint32_t>(m_sound.size())};
  m_mj.report(m_mj.user, static_cast<int32_t>(m_j.audio->streamIndex), &r);
  m_sound.clear();
}

// Sound up to the start of picture n, rounded once: no drift, however odd
// the frame rate.
bool Compile::fetchSoundUpTo(uint64_t n) {
  const uint64_t target = (n * m_v.scale * m_rateHz + m_v.rate / 2) / m_v.rate;
  MosmAudioRequest req{};
  req.size = 20;
  req.samplesWanted = target > m_samplesIn ? static_cast<uint32_t>(target - m_samplesIn) : 0;
  if (m_mj.fetch(m_mj.user, m_j.audio->streamIndex, &req) != MOSM_FETCH_OK) return false;
  const uint32_t frameBytes = m_channels * 2;
  const uint32_t frames = req.data ? req.byteCount / frameBytes : 0;
  m_samplesIn += frames;
  if (frames) {
    if (!m_s.chosenAudio.empty())
      m_converter.feed(static_cast<const int16_t*>(req.data), frames, m_sound);
    else
      m_sound.assign(static_cast<const uint8_t*>(req.data),
                     static_cast<const uint8_t*>(req.data) + frames * frameBytes);
  }
  writeSound();
  return true;
}

// Pictures and sound until the host has no more; the reason when it stopped
// on a failure, else "".
std::string Compile::writeAll() {
  const auto sink = [this](const uint8_t* data, uint32_t size, bool key) {
    writePicture(data, size, key);
  };
  try {
    m_writer->init(m_mj.outputPath, m_v.width, m_v.height, true, m_j.audio != nullptr, true);
    while (true) {
      const uint8_t* picture = nullptr;
      int32_t code = 0;
      if (!fetchPicture(m_j, &picture, &code)) {
        // The sound of the last picture's period, which the pacing owes.
        if (code == MOSM_FETCH_END && m_j.audio) fetchSoundUpTo(m_pictures);
        break;
      }
      if (m_choice.compressed)
        m_compressor.compress(picture, sink);
      else
        writePicture(picture, m_j.chunkBytes, true);
      if (m_j.audio && !fetchSoundUpTo(m_pictures)) break;
      MosmSizeReport size{16, 0, m_writer->position()};
      m_mj.report(m_mj.user, MOSM_REPORT_SIZE, &size);
      ++m_pictures;
    }
    if (m_choice.compressed) m_compressor.finish(sink);
    if (!m_s.chosenAudio.empty()) {
      m_converter.flush(m_sound);
      writeSound();
    }
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const AviError& e) {
    return e.what();
  }
  return "";
}

// The file finished up to its last chunk, whatever stopped the writing; the
// reason when closing it failed, else "".
std::string Compile::finishFile() {
  // MP3's average rate is only known once the sound is converted.
  if (m_j.audio && formatTag(m_choice.audioFormat) == 0x55 && m_samplesIn > 0) {
    std::vector<uint8_t> f = m_writer->audio().format();
    setFormatAvgBytes(f, static_cast<uint32_t>(m_encodedBytes * m_rateHz / m_samplesIn));
    m_writer->audio().header().rate = formatAvgBytes(f);
    m_writer->audio().setFormat(f);
  }
  std::string failure;
  try {
    m_writer->finalize();
  } catch (const AviError& e) {
    failure = e.what();
  }
  m_writer.reset();
  return failure;
}

int32_t Compile::reportFailure(const std::string& failure) {
  if (failure.empty()) return MOSM_COMPILE_DONE;
  sendError(m_mj, failure);
  return MOSM_COMPILE_FAILED;
}

int32_t compile(const MosmJob& mj) {
  ModuleState& s = state();
  Job j;
  if (const int32_t refused = readJob(mj, j); refused != MOSM_COMPILE_DONE) return refused;
  Choice choice;
  if (!settleChoice(s, j, choice)) return MOSM_COMPILE_REFUSED;
  return Compile(s, j, choice).run();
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

void answerInfo(ModuleState& s, MosmInfo& info) {
  std::memset(&info, 0, sizeof info);
  std::strcpy(info.name, "aviout");
  info.typeCode = kTypeCode;
  info.capability1 = 1;
  info.capability2 = 1;
  info.twoPass = 1;
  s = ModuleState{};
  s.installed = installedCompressors();
  buildDefaultAudio(s);
}

// The picture formats the chosen compressor takes, then its name.
void answerVideoFormats(ModuleState& s, char* answer) {
  uint32_t formats = 0;
  if (s.chosenSet && s.chosen.handler == 0) {
    formats = kUncompressedSet;
  } else if (s.chosenSet) {
    buildUsable(s, s.usableWidth, s.usableHeight);
    const Compressor* c = findByHandler(s.usable, s.chosen.handler);
    formats = c ? c->accepted : 0;
  }
  std::memcpy(answer, &formats, 4);
  std::strcpy(answer + 4, s.videoName.substr(0, 250).c_str());
}

void answerQuery(ModuleState& s, uintptr_t which, uintptr_t answer) {
  refreshNames(s);
  if (which == MOSM_QUERY_VIDEO_FORMATS) {
    answerVideoFormats(s, reinterpret_cast<char*>(answer));
  } else if (which == MOSM_QUERY_AUDIO_FORMAT) {
    std::strcpy(reinterpret_cast<char*>(answer), s.audioName.substr(0, 250).c_str());
  } else if (which == MOSM_QUERY_SETTINGS) {
    s.settingsBlock = buildSettingsBlock(s);
    auto* block = reinterpret_cast<MosmSettingsBlock*>(answer);
    block->data = s.settingsBlock.data();
    block->sizeBytes = static_cast<uint32_t>(s.settingsBlock.size());
  } else if (which == MOSM_QUERY_EXTENSION) {
    std::strcpy(reinterpret_cast<char*>(answer), "avi");
  }
}

int32_t command(uint32_t cmd, uintptr_t p1, uintptr_t p2) {
  ModuleState& s = state();
  switch (cmd) {
    case MOSM_CMD_INFO:
      if (!p1) return 1;
      answerInfo(s, *reinterpret_cast<MosmInfo*>(p1));
      return 0;
    case MOSM_CMD_SHUTDOWN:
      s.usable.clear();
      s.usableBuilt = false;
      return 0;
    case MOSM_CMD_COMPILE:
      if (!p1) return MOSM_COMPILE_NO_STREAM;
      return compile(*reinterpret_cast<const MosmJob*>(p1));
    case MOSM_CMD_QUERY:
      if (p2) answerQuery(s, p1, p2);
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
