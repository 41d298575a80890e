// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli avi: a range of a movie to an AVI file through the output
// module, with the compressors and audio formats of the machine.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioExtractor.h"
#include "audio/TimeSearch.h"
#include "engine/Engine.h"
#include "engine/MovieTimeLine.h"
#include "engine/OutputJob.h"
#include "engine/TimeArg.h"
#include "picture/FramePool.h"
#include "picture/PictureFilterChain.h"
#include "platform/Files.h"
#include "platform/SharedLibrary.h"
#include "plugin-api/avicli.h"
#include "rip/ExtractorRipSource.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliOpen.h"
#include "tools/cli/CliOutput.h"
#include "video/VideoDecoder.h"

namespace brivane::cli {

namespace {

struct AviOptions {
  CliOpenOptions open;
  std::vector<std::string> inputs;
  std::string out;
  std::string from, to;
  std::string vcodec = "mpeg4";
  int vbitrateK = 0;
  bool twoPass = false;
  std::string acodec = "libmp3lame";
  int abitrateK = 0;
  bool listCodecs = false;
  bool overwrite = false;
} g_avi;

// Pictures of the movie's range: decoded, through the filter chain, and cut
// to the picture size as YV12 (Y, then Cr, then Cb). The file shows picture
// n at n periods, so where the decoder leaves pictures out (a B picture
// whose reference lies before the range) the one before is shown again,
// and the pictures stay in step with the sound.
class MoviePictures : public OutputPictureSource {
 public:
  MoviePictures(CVideoDecoder& decoder, int width, int height, int64_t periodTicks)
      : m_decoder(decoder), m_width(width), m_height(height), m_periodTicks(periodTicks) {}
  // Where the pictures begin: the one shown at startTicks on the movie's
  // time line, the stream's clock plus clockToLineTicks being that line, or
  // without a start time (-1) the first one the decoder gives. start must
  // begin the decoding early enough: the multiplexer sends pictures well
  // before their time. Before the first picture there is, it stands in.
  void place(const VideoStartParams& start, int64_t startTicks, int64_t clockToLineTicks) {
    m_start = start;
    m_startTicks = startTicks;
    m_clockToLineTicks = clockToLineTicks;
  }
  // At most this many pictures; -1: as many as the range has.
  void setLimit(int64_t pictures) { m_limit = pictures; }
  // Starts the decoder and decodes ahead up to the first picture whose time
  // comes from the stream, so that the pictures' times are known, then
  // drops those shown before the start.
  bool begin() {
    if (!m_chainBuilt) {
      PictureParameters p;
      p.sourceWidth = m_decoder.getInfo().codedWidth;
      p.sourceHeight = m_decoder.getInfo().codedHeight;
      p.outputFormat = kFormat420;
      if (!m_chain.build(p)) return false;
      m_chainBuilt = true;
    }
    if (!m_decoder.start(m_start)) return false;
    m_count = 0;
    m_repeated = 0;
    m_filling = false;
    m_ahead.clear();
    m_current.clear();
    m_lineKnown = false;
    // Streams stamp at least every 0.7 s; a few seconds' worth is plenty.
    for (int64_t i = 0; i < kLookAhead; ++i) {
      Picture picture;
      if (!decode(picture)) break;
      m_ahead.push_back(std::move(picture));
      if (!m_ahead.back().timed) continue;
      // Those before it have no time of their own: they go one period
      // apart.
      const int64_t t = m_ahead.back().time27MHz;
      for (int64_t k = 0; k < i; ++k) {
        m_ahead[static_cast<size_t>(k)].time27MHz = t - (i - k) * m_periodTicks;
        m_ahead[static_cast<size_t>(k)].timed = true;
      }
      m_firstLineTime27MHz =
          m_startTicks < 0 ? m_ahead.front().time27MHz
                           : m_startTicks - (m_decoder.streamTime(t) + m_clockToLineTicks - t);
      m_lineKnown = true;
      break;
    }
    if (m_startTicks < 0 || !m_lineKnown) return true;
    for (;;) {
      if (m_ahead.empty()) {
        Picture picture;
        if (!decode(picture)) break;
        m_ahead.push_back(std::move(picture));
      }
      if (m_ahead.front().time27MHz >= m_firstLineTime27MHz - m_periodTicks / 2) break;
      m_ahead.pop_front();
    }
    return true;
  }
  // Whether a picture with a time stamp was found near the start, so that
  // the pictures could be placed.
  bool timesKnown() const { return m_lineKnown; }
  // Whether the decoding began early enough for a picture at the start:
  // the first one is not due a period or more after it.
  bool startsInTime() const {
    return m_startTicks < 0 || !m_lineKnown || m_ahead.empty() ||
           m_ahead.front().time27MHz - m_firstLineTime27MHz < m_periodTicks + m_periodTicks / 2;
  }
  bool next(const uint8_t** data, uint32_t* size) override {
    if (m_limit >= 0 && m_count >= m_limit) return false;
    if (m_ahead.empty()) {
      Picture picture;
      if (!decode(picture)) return false;
      m_ahead.push_back(std::move(picture));
    }
    // A picture due later than this place: the one before stands in, or
    // before the first one, the first. The decoder's times may be a period
    // off here and there where a stamp went to a neighbouring picture, so
    // a gap counts from two pictures on, and is then filled whole. A jump of
    // over two seconds is a broken stamp, not missing pictures.
    const Picture& coming = m_ahead.front();
    const int64_t late = coming.time27MHz - (m_firstLineTime27MHz + m_count * m_periodTicks);
    if (!coming.timed || !m_lineKnown || late >= kLongestGap * m_periodTicks)
      m_filling = false;
    else if (late >= m_periodTicks + m_periodTicks / 2)
      m_filling = true;
    else if (late < m_periodTicks / 2)
      m_filling = false;
    if (m_filling) {
      if (m_current.empty()) m_current = coming.yv12;
      ++m_repeated;
    } else {
      m_current = std::move(m_ahead.front().yv12);
      m_ahead.pop_front();
    }
    ++m_count;
    *data = m_current.data();
    *size = static_cast<uint32_t>(m_current.size());
    return true;
  }
  bool rewind() override {
    m_decoder.stop();
    return begin();
  }
  // Pictures handed on so far; read from the job's thread while the
  // read-ahead decodes.
  int64_t count() const { return m_count.load(std::memory_order_relaxed); }
  // Of those, shown again in place of a missing one.
  int64_t repeated() const { return m_repeated; }

 private:
  static constexpr int64_t kLookAhead = 100;
  static constexpr int64_t kLongestGap = 50;

  struct Picture {
    std::vector<uint8_t> yv12;
    int64_t time27MHz = 0;  // on the decoder's time line
    bool timed = false;     // the time follows the stream's stamps
  };

  bool decode(Picture& picture) {
    FrameBuffer* frame = nullptr;
    if (!m_decoder.getFrame(frame)) return false;
    picture.time27MHz = frame->pts27MHz;
    picture.timed = m_decoder.frameTimesStamped();
    const bool ok = m_chain.run(*frame, m_filtered);
    frame->release();
    if (!ok) return false;
    const PlaneDescription pl = m_filtered.planes();
    picture.yv12.resize(
        static_cast<size_t>(m_width * m_height + 2 * (m_width / 2) * (m_height / 2)));
    uint8_t* d = picture.yv12.data();
    const auto copy = [&d](const uint8_t* src, int pitch, int w, int h) {
      for (int y = 0; y < h; ++y, d += w)
        std::memcpy(d, src + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(w));
    };
    copy(pl.y, pl.width, m_width, m_height);
    copy(pl.cr, pl.chromaWidth, m_width / 2, m_height / 2);
    copy(pl.cb, pl.chromaWidth, m_width / 2, m_height / 2);
    return true;
  }

  CVideoDecoder& m_decoder;
  VideoStartParams m_start;
  int m_width, m_height;
  int64_t m_periodTicks;
  int64_t m_limit = -1;
  int64_t m_startTicks = -1;
  int64_t m_clockToLineTicks = 0;
  std::atomic<int64_t> m_count{0};
  int64_t m_repeated = 0;
  bool m_filling = false;       // repeating the last picture over a gap
  std::deque<Picture> m_ahead;  // decoded, not yet handed on
  std::vector<uint8_t> m_current;
  // Where picture 0 of the file is due, on the decoder's time line, once a
  // stamped picture has been met.
  int64_t m_firstLineTime27MHz = 0;
  bool m_lineKnown = false;
  bool m_chainBuilt = false;
  PictureFilterChain m_chain;
  FrameBuffer m_filtered;
};

class MovieSound : public OutputSoundSource {
 public:
  MovieSound(rip::ExtractorRipSource& source, int64_t from, int64_t to, uint32_t rate)
      : m_source(source), m_from(from), m_to(to), m_rate(rate) {}
  bool begin() { return m_source.prepare(m_from, m_to, m_rate); }
  uint32_t fetch(uint32_t frames, const uint8_t** data) override {
    m_buf.clear();
    while (m_buf.size() < size_t{frames} * 2 && !m_ended) {
      const int16_t* block = nullptr;
      const uint32_t want = frames - static_cast<uint32_t>(m_buf.size() / 2);
      const uint32_t got = m_source.fetch(want, &block);
      if (got) m_buf.insert(m_buf.end(), block, block + size_t{got} * 2);
      if (got < want) m_ended = true;
    }
    *data = reinterpret_cast<const uint8_t*>(m_buf.data());
    return static_cast<uint32_t>(m_buf.size() / 2);
  }
  bool rewind() override {
    m_source.stop();
    m_ended = false;
    return begin();
  }

 private:
  rip::ExtractorRipSource& m_source;
  int64_t m_from, m_to;
  uint32_t m_rate;
  bool m_ended = false;
  std::vector<int16_t> m_buf;
};

// The range on the whole movie's time line (TimeSearch), as a rip of it
// has it: the pictures start and end where its sound does.
struct LineSpan {
  int64_t fromTicks = 0;
  int64_t toTicks = -1;  // -1: with the movie
};

LineSpan lineSpan(TimeSearch& search, int64_t lengthBytes, const ByteRange& range) {
  LineSpan span;
  if (range.fromTicks >= 0)
    span.fromTicks = range.fromTicks;
  else if (range.fromBytes > 0)
    span.fromTicks = search.timeAt(range.fromBytes);
  if (range.toTicks >= 0)
    span.toTicks = range.toTicks;
  else if (range.toBytes < lengthBytes)
    span.toTicks = search.timeAt(range.toBytes);
  return span;
}

// What the stream's clock near positionBytes must be given to stand on the
// whole movie's time line; 0 when no pack can be read there.
int64_t clockToLineAt(AudioExtractor& extractor, TimeSearch& search, int64_t positionBytes) {
  PacketReader& reader = extractor.reader();
  const int64_t pack = reader.packStartBefore(positionBytes);
  const uint8_t* payload = nullptr;
  PacketInfo info;
  if (!reader.setPosition(pack) || !reader.nextPacket(payload, info)) return 0;
  return search.readingStartAt(pack) - info.scr;
}

// How far before the range its first picture may have been sent.
constexpr int64_t kLongestLeadTicks = 8 * TimeSearch::kTicksPerSecond;

std::string pluginDirOf(const AviOptions& o) {
  return o.open.pluginDir.empty() ? platform::moduleDirectory() + "/Plugins" : o.open.pluginDir;
}

// The AVI module's entry for the command line, from the module itself, which
// stays loaded while library holds it; null with the reason said.
const AviCliEntry* aviCliEntry(const AviOptions& o, platform::SharedLibrary& library) {
  const std::string path = pluginDirOf(o) + "/avi.mosm.plugin";
  if (!library.load(path)) {
    say("the AVI output module (avi.mosm.plugin) cannot be loaded: " + library.error());
    return nullptr;
  }
  const auto entry = reinterpret_cast<AviCliEntryFunction>(library.symbol(AVI_CLI_ENTRY_SYMBOL));
  const AviCliEntry* e = entry ? entry() : nullptr;
  if (!e || e->size != sizeof(AviCliEntry)) {
    say(path + " is not the AVI output module of this program");
    return nullptr;
  }
  return e;
}

void defineAvi(CLI::App& c) {
  AviOptions& o = g_avi;
  c.add_option("FILE", o.inputs, "the movie")->type_name("");
  c.add_option("--out", o.out, "the AVI file to write")->option_text("OUT.avi");
  onceFlag(c, "-y,--overwrite", o.overwrite,
           "replace an existing OUT.avi (once the new one is complete)");
  c.add_option("--from", o.from, "start of the range (default: the start)")->option_text("TIME");
  c.add_option("--to", o.to, "end of the range (default: the end)")->option_text("TIME");
  c.add_option("--vcodec", o.vcodec,
               "video codec or its encoder (default mpeg4); none: uncompressed YV12")
      ->option_text("NAME|none");
  c.add_option("--vbitrate", o.vbitrateK, "video bit rate, kbit/s")
      ->check(CLI::Range(1, 1000000))
      ->option_text("K");
  onceFlag(c, "--two-pass", o.twoPass, "encode the video in two passes");
  c.add_option("--acodec", o.acodec,
               "audio codec or its encoder (default libmp3lame, which is mp3); pcm: uncompressed")
      ->option_text("NAME|pcm");
  c.add_option("--abitrate", o.abitrateK, "audio bit rate, kbit/s (default 128)")
      ->check(CLI::Range(1, 10000))
      ->option_text("K");
  onceFlag(c, "--list-codecs", o.listCodecs, "print the compressors and audio formats and exit");
  addOpenOptions(c, o.open);
  c.footer(std::string(kTimeHelp) +
           "\nThe sound keeps the movie's rate. Existing files are never replaced without\n"
           "--overwrite. Exit code 0 done, 1 failed, 2 wrong command line.");
}

// The rules CLI11 cannot express. A usage error is said and gives false.
bool checkAviLine(const AviOptions& o, std::optional<TimeArg>& fromTime,
                  std::optional<TimeArg>& toTime) {
  if (o.inputs.size() != 1 || o.out.empty()) {
    say("avi FILE --out OUT.avi (try avi --help)");
    return false;
  }
  if (o.vcodec == "none" && o.twoPass) {
    say("--two-pass needs a video compressor (try avi --help)");
    return false;
  }
  std::string error;
  if (!parseTimeOption(o.from, "--from", &fromTime, &error) ||
      !parseTimeOption(o.to, "--to", &toTime, &error)) {
    say(error + " (try avi --help)");
    return false;
  }
  return true;
}

// The file's picture rate as rate / scale.
struct PictureRate {
  uint32_t rate = 25, scale = 1;
  bool film = false;  // film coded at 29.97 with repeated fields
  int64_t periodTicks() const { return int64_t{scale} * TimeSearch::kTicksPerSecond / rate; }
};

PictureRate pictureRateOf(const VideoInfo& info) {
  static const uint32_t kRates[9][2] = {{25, 1}, {24000, 1001}, {24, 1},
                                        {25, 1}, {30000, 1001}, {30, 1},
                                        {50, 1}, {60000, 1001}, {60, 1}};
  // Film coded at 29.97 with repeated fields: the decoder hands out each
  // coded picture once, and the file shows them at the film's own rate.
  PictureRate r;
  r.film = info.outputFrameRateCode == 1 && info.frameRateCode != 1;
  const int code =
      r.film ? 1 : (info.frameRateCode >= 1 && info.frameRateCode <= 8 ? info.frameRateCode : 3);
  r.rate = kRates[code][0];
  r.scale = kRates[code][1];
  return r;
}

// One avi command, step by step: open the movie and its sound, start the
// pictures where the sound starts, set up the output module, compress, and
// give the file its name. Each step tells the user why it fails.
class AviRun {
 public:
  explicit AviRun(AviOptions& o) : m_o(o) {}
  int run(const std::vector<std::string>& afterDashes);

 private:
  bool openMovie(const std::optional<TimeArg>& fromTime, const std::optional<TimeArg>& toTime);
  bool startVideo();
  bool beginPictures();
  bool beginWithSound();
  bool prepareSound();
  bool setUpModule(int32_t& type, int& exitCode);
  std::vector<uint8_t> settingsBlockOf(const AviCliEntry& entry, std::string* why);
  OutputJobResult compress(int32_t type);
  int finish(const OutputJobResult& r);

  AviOptions& m_o;
  platform::SharedLibrary m_aviModule;
  bool m_existed = false;  // an older file of the name
  std::optional<CliSession> m_session;
  Engine m_engine;
  bool m_hasSound = false;
  MovieTimeLine m_timeLine;
  ByteRange m_range;
  CVideoDecoder m_decoder;
  PictureRate m_rate;
  int m_width = 0, m_height = 0;
  std::optional<FramePool> m_pool;
  VideoStartParams m_start;
  std::optional<MoviePictures> m_pictures;
  int64_t m_limit = -1;  // pictures of the range; -1: up to the end
  std::optional<rip::ExtractorRipSource> m_extracted;
  std::optional<MovieSound> m_sound;
  uint32_t m_soundRate = 0;
  bool m_compressed = false;
  OutputPluginHost m_host;
};

bool AviRun::openMovie(const std::optional<TimeArg>& fromTime,
                       const std::optional<TimeArg>& toTime) {
  if (!openMovieForCli(m_engine, m_o.open, m_session->settings)) return false;
  m_engine.audioExtractor = makeOwned<AudioExtractor>();
  AudioExtractor& extractor = *m_engine.audioExtractor;
  m_hasSound = selectChosenSound(m_engine, extractor) && extractor.sourceRate() > 0;
  m_timeLine = movieTimeLine(m_engine, m_hasSound ? &extractor : nullptr);
  std::string error;
  if (!resolveRange(fromTime, toTime, std::nullopt, m_timeLine, &m_range, &error)) {
    say(m_o.open.path + ": " + error);
    return false;
  }
  return true;
}

bool AviRun::startVideo() {
  VideoDecoderParams params;
  params.source = &m_engine.videoStream;
  params.videoStreamId = firstVideoStreamId(m_engine, params.videoStreamId);
  params.programDir = platform::moduleDirectory();
  if (!m_decoder.init(params)) {
    say("no decodable video in " + m_o.open.path);
    return false;
  }
  const VideoInfo& info = m_decoder.getInfo();
  m_rate = pictureRateOf(info);
  m_width = m_decoder.sequence().horizontalSize & ~1;
  m_height = m_decoder.sequence().verticalSize & ~1;
  m_pool.emplace(info.codedWidth, info.codedHeight, kFormat420, 4);
  m_start.idctIndex = m_decoder.idctHost().currentIndex();
  m_start.film = m_rate.film ? 1 : 0;
  m_start.pool = &*m_pool;
  m_start.rangeDecoding = 1;
  m_start.rangeStart = m_range.fromBytes;
  m_start.rangeEnd = m_range.toBytes;
  m_pictures.emplace(m_decoder, m_width, m_height, m_rate.periodTicks());
  if (beginPictures()) return true;
  say("the decoder could not start");
  return false;
}

bool AviRun::beginPictures() {
  bool begun = false;
  if (m_hasSound) {
    begun = beginWithSound();
  } else {
    m_pictures->place(m_start, -1, 0);
    begun = m_pictures->begin();
  }
  m_pictures->setLimit(m_limit);
  return begun;
}

// The pictures go with the sound of the rip of this range: from the picture
// shown at its first sample to the one shown at its last.
bool AviRun::beginWithSound() {
  AudioExtractor& extractor = *m_engine.audioExtractor;
  MoviePictures& pictures = *m_pictures;
  TimeSearch search(extractor, m_timeLine.lengthBytes);
  const LineSpan span = lineSpan(search, m_timeLine.lengthBytes, m_range);
  const int64_t periodTicks = m_rate.periodTicks();
  if (span.toTicks >= 0)
    m_limit = std::max<int64_t>(
        std::llround(static_cast<double>(span.toTicks - span.fromTicks) / periodTicks), 0);
  // The picture shown at the start was sent earlier, by as much as the
  // decoder's buffer holds: begin a second before, and further back while
  // that was not enough.
  bool begun = false;
  for (int64_t lead = TimeSearch::kTicksPerSecond;; lead *= 2) {
    m_start.rangeStart = span.fromTicks > lead
                             ? std::min(search.positionOf(span.fromTicks - lead), m_range.fromBytes)
                             : 0;
    pictures.place(m_start, span.fromTicks, clockToLineAt(extractor, search, m_start.rangeStart));
    begun = pictures.begin();
    if (!begun || pictures.startsInTime() || m_start.rangeStart == 0 || lead >= kLongestLeadTicks)
      break;
    m_decoder.stop();
  }
  if (begun && !pictures.timesKnown()) {
    // Nothing tells where the pictures lie: they start at the range's first
    // byte, as the sound nearly does.
    m_decoder.stop();
    m_start.rangeStart = m_range.fromBytes;
    pictures.place(m_start, -1, 0);
    begun = pictures.begin();
  }
  return begun;
}

bool AviRun::prepareSound() {
  AudioExtractor& extractor = *m_engine.audioExtractor;
  AudioOptions audio = m_session->settings.currentProfile.audio;
  audio.streamId = m_engine.audioStreamId;
  audio.subStreamId = m_engine.audioSubStreamId;
  m_extracted.emplace(extractor, audio, m_timeLine.lengthBytes);
  m_extracted->setRangeTimes(m_range.fromTicks, m_range.toTicks);
  m_soundRate = m_hasSound ? static_cast<uint32_t>(extractor.sourceRate()) : 0;
  m_sound.emplace(*m_extracted, m_range.fromBytes, m_range.toBytes, m_soundRate);
  return !m_hasSound || m_sound->begin();
}

// The settings block of the line's codecs from the module; empty with the
// reason when the machine has no such compressor or format.
std::vector<uint8_t> AviRun::settingsBlockOf(const AviCliEntry& entry, std::string* why) {
  AviCliChoice choice{m_o.vcodec.c_str(), m_o.vbitrateK, m_o.acodec.c_str(), m_o.abitrateK,
                      m_soundRate};
  std::vector<uint8_t> block(4096);
  std::vector<char> reason(512, '\0');
  uint32_t bytes = 0;
  int32_t compressed = 0;
  for (int tries = 0; tries < 2; ++tries) {
    if (entry.settingsOf(&choice, block.data(), static_cast<uint32_t>(block.size()), &bytes,
                         &compressed, reason.data(), static_cast<uint32_t>(reason.size()))) {
      block.resize(bytes);
      m_compressed = compressed != 0;
      return block;
    }
    if (reason[0] != '\0' || bytes <= block.size()) break;
    block.resize(bytes);  // a larger block than the first guess
  }
  *why = reason.data();
  return {};
}

// Loads the output module with the settings block of the line's codecs and
// finds its type. False with the exit code when it cannot be set up.
bool AviRun::setUpModule(int32_t& type, int& exitCode) {
  exitCode = kExitFailed;
  const AviCliEntry* entry = aviCliEntry(m_o, m_aviModule);
  if (!entry) return false;
  std::string why;
  const std::vector<uint8_t> block = settingsBlockOf(*entry, &why);
  if (block.empty()) {
    say(why);
    exitCode = kExitUsage;
    return false;
  }
  m_host.discover(pluginDirOf(m_o));
  type = m_host.findType("aviout");
  if (type < 0) {
    say("the AVI output module (avi.mosm.plugin) was not found beside the program");
    return false;
  }
  m_host.setSettings(type, block);
  return true;
}

OutputJobResult AviRun::compress(int32_t type) {
  // The new file takes its name once it is complete, so an old one stays
  // until then.
  OutputJobRequest request;
  request.outputPath = m_o.out + ".part";
  request.width = static_cast<uint32_t>(m_width);
  request.height = static_cast<uint32_t>(m_height);
  request.pictureFormat = MOSM_FORMAT_YV12;
  request.rate = m_rate.rate;
  request.scale = m_rate.scale;
  request.hasSound = m_hasSound;
  request.samplesPerSecond = m_soundRate;
  request.twoPass = m_o.twoPass;
  static std::atomic<bool> stop{false};
  setStopAction([](void*) { stop.store(true); }, nullptr);
  const uint32_t rate = m_rate.rate, scale = m_rate.scale;
  const double totalSeconds = m_range.toTicks >= 0 ? m_limit * double(scale) / rate : 0;
  const bool terminal = isatty(STDERR_FILENO);
  const MoviePictures& pictures = *m_pictures;
  const auto progressLine = [&](const OutputJobProgress& p) {
    // Elsewhere than on a terminal a line every 10 seconds of the movie.
    if (!terminal && pictures.count() % (10 * rate / scale) != 0) return;
    std::string line = (p.secondPass  ? "pass 2: "
                        : m_o.twoPass ? "pass 1: "
                                      : "") +
                       std::to_string(pictures.count()) + " pictures, " +
                       std::to_string(p.bytesWritten >> 20) + " MB";
    if (totalSeconds > 0)
      line +=
          ", " +
          std::to_string(static_cast<int>(100.0 * pictures.count() * scale / rate / totalSeconds)) +
          "%";
    progress(line);
  };
  OutputJobResult r;
  {
    // Decoding runs beside compressing; the read-ahead ends before the
    // decoder stops.
    ReadAheadPictures ahead(*m_pictures);
    r = runOutputJob(m_host, type, request, ahead, m_hasSound ? &*m_sound : nullptr, progressLine,
                     &stop);
  }
  setStopAction(nullptr, nullptr);
  endProgress();
  m_decoder.stop();
  if (m_hasSound) m_extracted->stop();
  return r;
}

// Names the file when it is complete, says what happened, and gives the
// exit code.
int AviRun::finish(const OutputJobResult& r) {
  const std::string temp = m_o.out + ".part";
  if (int signal = stopSignal()) {
    std::remove(temp.c_str());
    say(stoppedText(signal) + "; " + m_o.out + " was not written");
    return exitCodeOfSignal(signal);
  }
  if (r.code != MOSM_COMPILE_DONE) {
    say(r.message.empty() ? "the AVI module failed (code " + std::to_string(r.code) + ")"
                          : r.message);
    // What was written is a whole AVI file up to the failure; it never
    // replaces an older file.
    if (r.code == MOSM_COMPILE_FAILED && !m_existed &&
        std::rename(temp.c_str(), m_o.out.c_str()) == 0)
      say(m_o.out + " was cut short: it holds the movie up to the failure");
    else
      std::remove(temp.c_str());
    return kExitFailed;
  }
  if (std::rename(temp.c_str(), m_o.out.c_str()) != 0) {
    say("cannot name the file " + m_o.out + ": " + std::strerror(errno));
    return kExitFailed;
  }
  say("wrote " + m_o.out + " (" + std::to_string(m_pictures->count()) + " pictures of " +
      std::to_string(m_width) + "x" + std::to_string(m_height) +
      (m_compressed ? ", " + m_o.vcodec : ", uncompressed") + ")");
  return kExitDone;
}

int AviRun::run(const std::vector<std::string>& afterDashes) {
  m_o.inputs.insert(m_o.inputs.end(), afterDashes.begin(), afterDashes.end());
  if (m_o.listCodecs) {
    const AviCliEntry* entry = aviCliEntry(m_o, m_aviModule);
    if (!entry) return kExitFailed;
    entry->listCodecs(stdout);
    return kExitDone;
  }
  std::optional<TimeArg> fromTime, toTime;
  if (!checkAviLine(m_o, fromTime, toTime)) return kExitUsage;
  struct stat st {};
  m_existed = ::stat(m_o.out.c_str(), &st) == 0;
  if (m_existed && !m_o.overwrite) {
    say(m_o.out + " already exists (use --overwrite or -y to replace it)");
    return kExitFailed;
  }
  m_o.open.path = m_o.inputs[0];
  m_session.emplace(true);
  if (!openMovie(fromTime, toTime) || !startVideo() || !prepareSound()) return kExitFailed;
  int32_t type = -1;
  int exitCode = kExitFailed;
  if (!setUpModule(type, exitCode)) return exitCode;
  return finish(compress(type));
}

int runAvi(const std::vector<std::string>& afterDashes) {
  AviRun run(g_avi);
  return run.run(afterDashes);
}

const CommandRegistration reg{
    {"avi", "a range of a movie to an AVI file (pictures and sound)", &defineAvi, &runAvi}};

}  // namespace

}  // namespace brivane::cli
