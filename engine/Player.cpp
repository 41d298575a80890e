// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a movie, and the player operations on its two playback threads.
#include "engine/Player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/AudioExtractor.h"
#include "base/StringTable.h"
#include "engine/ProfilePicture.h"
#include "platform/Files.h"
#include "playback/MovieDisplay.h"
#include "playback/NullDisplay.h"
#include "settings/ProfileList.h"
#include "video/VideoDecoder.h"

namespace brivane {

namespace {

using playback::AudioPlaybackThread;
using playback::VideoPlaybackThread;

// The size of each write to the sound device, set in openSound().
constexpr uint32_t kBytesPerWrite = 32768;

// A module may take a choice behind the file name ("VIDEO_TS.IFO#title=2"):
// then the file is what comes before the mark.
bool readableFile(const std::string& pathWithChoice) {
  std::string path = pathWithChoice;
  // Only the last '#' counts as a mark, and it is cut only when the whole string is not an
  // existing path, so a real file whose name holds '#' is still found.
  const size_t mark = path.rfind('#');
  if (mark != std::string::npos && ::access(path.c_str(), F_OK) != 0) path.resize(mark);
  if (path.empty()) return false;
  // Opening the file, rather than only testing that it exists, also checks that it can be read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A directory can be opened read-only, so it is rejected through its mode.
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return ok;
}

PlayerResult success() { return PlayerResult{true, {}, true}; }

// Frame rate by frame_rate_code 1 to 8.
void frameRateOf(int32_t code, int32_t* numerator, int32_t* denominator) {
  // Codes outside 1 to 8 give 0/0. Code 4, for example, gives 2997/100, that is 29.97 pictures per
  // second.
  static const int32_t kRates[8][2] = {{23976, 1000}, {24, 1}, {25, 1},     {2997, 100},
                                       {30, 1},       {50, 1}, {5994, 100}, {60, 1}};
  if (code >= 1 && code <= 8) {
    *numerator = kRates[code - 1][0];
    *denominator = kRates[code - 1][1];
  } else {
    *numerator = *denominator = 0;
  }
}

// The movie box shows the decoded picture with the profile's corrections;
// the display scales it to the box itself, keeping its display aspect.
PictureParameters displayParameters(const Profile& profile, const CVideoDecoder& decoder) {
  PictureParameters p = pictureParametersOf(profile, decoder.getInfo().codedWidth,
                                            decoder.getInfo().codedHeight, decoder.displayRatio());
  // Resizing and aspect handling are switched off because the display scales the picture itself.
  p.resize = false;
  p.keepAspect = false;
  p.aspectMode = 0;
  p.crop = profile.crop;  // judged again against the source size
  p.dropUnfittingCrop();
  return p;
}

}  // namespace

Player::Player(Engine& engine) : m_engine(engine) {}

Player::~Player() { stopPlayer(); }

PlayerResult Player::startPlayer(std::unique_ptr<MovieDisplay> display) {
  // A given display always replaces the engine's; with none given the engine's display is kept,
  // and a null display is made only when there is neither.
  if (!display && !m_engine.display) display = std::make_unique<NullDisplay>();
  if (display)
    m_engine.display = Owned<MovieDisplay>(
        display.release(), OwnedDeleter<MovieDisplay>{[](MovieDisplay* d) { delete d; }});
  m_stats.begin();
  m_stats.end();
  // Recorded so that openMovie() calls startPlayer() itself only when nobody has done so yet.
  m_started = true;
  return success();
}

void Player::stopPlayer() {
  stopThreads();
  // Decoders and streams stay; only the flag changes, which makes refusal() turn down every
  // playback call.
  m_hasMovie = false;
  m_started = false;
}

void Player::setSoundOutput(SoundOutput output, std::string alsaDevice) {
  m_soundOutput = output;
  m_alsaDevice = std::move(alsaDevice);
}

// m_hasMovie is true only between a successful open and the next call that stops the threads, so
// an ok answer means both thread objects exist for the caller to use.
PlayerResult Player::refusal() const {
  // The rip check comes first, so a running rip is reported even when no movie is open.
  if (m_engine.audioJobRunning && m_engine.audioJobRunning())
    return PlayerResult{false, kJobRunningText, true};
  if (!m_hasMovie) return PlayerResult{false, lookupText(textid::kNoMovieOpened), true};
  return success();
}

void Player::stopThreads() {
  if (m_audio) m_audio->send(AudioPlaybackThread::kStop);
  if (m_video) m_video->post(VideoPlaybackThread::kStop);
  // Each thread's quit waits for the thread; the objects go with them, so
  // nothing can reach a decoder through them afterwards.
  m_video.reset();
  m_audio.reset();
  // Closes the statistics of a play that was cut short.
  m_stats.end();
}

void Player::closeMovie() {
  // The threads hold raw pointers to the decoder, extractor and display, so they go first; the
  // decoders, reading from the engine's streams, go before the streams are closed.
  stopThreads();
  m_hasMovie = false;
  m_engine.videoDecoder.reset();
  m_engine.audioExtractor.reset();
  closeMovieStreams(m_engine);
  m_engine.moviePath.clear();
  m_lengthBytes = 0;
  m_measuredDurationMs = 0;
  if (m_engine.display) m_engine.display->clear();
}

PlayerResult Player::failOpen(std::string message) {
  closeMovie();
  return PlayerResult{false, std::move(message), true};
}

bool Player::openSound(const MovieOpenOptions& options, playback::AudioThreadSetup& setup,
                       std::string* error) {
  AudioExtractor& extractor = *m_engine.audioExtractor;
  // With useSourceSampleRate off and outputSampleRate 48000 the sound plays at 48000; a rate of 0
  // or less falls back to the source rate.
  const int rate = m_profile.useSourceSampleRate || m_profile.outputSampleRate <= 0
                       ? extractor.sourceRate()
                       : m_profile.outputSampleRate;
  (void)options;
  setup.format.channels = 2;
  // makeDecoders() keeps no extractor whose source rate is 0 or less; the max still keeps a 0 from
  // reaching the device.
  setup.format.sampleRate = static_cast<uint32_t>(std::max(rate, 1));
  setup.format.bytesPerWrite = kBytesPerWrite;
  // With the null output no device is opened and setup.device stays empty.
  if (m_soundOutput == SoundOutput::Null) return true;
  auto device = platform::makeAlsaWaveOut(m_alsaDevice);
  if (device->open(setup.format)) {
    setup.device = std::move(device);
    return true;
  }
  // Auto falls through to a warning and plays on without a device; only Alsa turns the failure
  // into a failed open.
  if (m_soundOutput == SoundOutput::Alsa) {
    *error = "No sound device could be opened: " + device->error() + ".";
    return false;
  }
  m_messages.add(true, "No sound device could be opened (" + device->error() +
                           "); the movie plays without sound.");
  return true;
}

PlayerResult Player::openMovie(const std::string& path, const MovieOpenOptions& options) {
  if (m_engine.audioJobRunning && m_engine.audioJobRunning())
    return PlayerResult{false, kJobRunningText, true};
  // The file is checked before forgetMovie(), so a missing file leaves the open movie playing as
  // it was.
  if (!readableFile(path))
    return PlayerResult{false, formatText(textid::kVideoFileNotFound, path), false};
  if (!m_started) startPlayer();
  forgetMovie();

  OpenStreamsResult streams = openMovieStreams(m_engine, path, options.streams);
  if (!streams.ok) {
    closeMovie();
    // The message stays empty when the module has already shown its own.
    return PlayerResult{false, streams.messageShown ? std::string() : streams.message, true};
  }
  m_lengthBytes = static_cast<int64_t>(movieLength(m_engine));
  if (!makeDecoders(streams, options))
    return failOpen("Neither the pictures nor the sound of " + path + " can be decoded.");
  // takeMovieFacts() reads the decoder made just above, and setUpVideo() uses the film flag and
  // iDCT index it sets, so this order is required.
  takeMovieFacts(options);

  playback::VideoThreadSetup videoSetup;
  if (!setUpVideo(videoSetup))
    return failOpen(
        "The picture settings of the profile (crop, letterbox) do not fit the pictures of " + path +
        ".");
  playback::AudioThreadSetup audioSetup;
  // These are filled for every movie because the audio thread is always made; without sound its
  // extractor stays null.
  audioSetup.clock = &m_clock;
  audioSetup.stats = &m_stats;
  audioSetup.messages = &m_messages;
  if (m_engine.audioExtractor) {
    audioSetup.extractor = m_engine.audioExtractor.get();
    audioSetup.options = m_profile.audio;
    audioSetup.options.streamId = m_engine.audioStreamId;
    audioSetup.options.subStreamId = m_engine.audioSubStreamId;
    std::string error;
    if (!openSound(options, audioSetup, &error)) return failOpen(error);
  }

  m_video = std::make_unique<VideoPlaybackThread>(videoSetup);
  // A new video thread has executed no play yet, so the count of the previous one must not make
  // isPlaying() true.
  m_playsPosted = 0;
  // Posted before start(), so showing the first picture is the new thread's first command.
  m_video->post(VideoPlaybackThread::kShowFirst);
  m_audio = std::make_unique<AudioPlaybackThread>(std::move(audioSetup));
  // When only one thread starts, failOpen() stops and deletes both through closeMovie().
  if (!m_video->start() || !m_audio->start())
    return failOpen(
        "The playback threads could not be started; close other programs and try again.");
  m_stats.begin();
  m_stats.end();
  // Set only after both threads run, which is what refusal() relies on.
  m_hasMovie = true;
  return success();
}

void Player::forgetMovie() {
  // From here on the previous movie is gone, whatever happens.
  stopThreads();
  m_hasMovie = false;
  if (m_engine.display) m_engine.display->setPlaying(false);
  m_engine.videoDecoder.reset();
  m_engine.audioExtractor.reset();
  m_soundOnlyPosition = 0;
  m_measuredDurationMs = 0;
}

bool Player::makeDecoders(const OpenStreamsResult& streams, const MovieOpenOptions& options) {
  // Pictures. A movie whose video cannot be decoded still plays its sound.
  VideoDecoderParams params;
  params.source = &m_engine.videoStream;
  MismStreamEntry video;
  if (findFirstEntry(m_engine.streamList, StreamClass::Video, &video))
    params.videoStreamId = video.streamId;
  params.subpictureStreamId = streams.subpictureStreamId;
  params.subpictureSubStreamId = streams.subpictureSubStreamId;
  params.subpictureColours = streams.subpictureColours;
  params.programDir = options.programDir.empty() ? platform::moduleDirectory() : options.programDir;
  m_engine.videoDecoder = makeOwned<CVideoDecoder>();
  // A decoder that fails to initialise is dropped, leaving a sound-only movie.
  if (!m_engine.videoDecoder->init(params)) m_engine.videoDecoder.reset();

  // Sound. A stream the extractor cannot set up leaves a movie without sound.
  if (streams.hasAudio) {
    m_engine.audioExtractor = makeOwned<AudioExtractor>();
    // An extractor reporting no usable rate is dropped as well, which openSound() relies on.
    if (!m_engine.audioExtractor->probe(&m_engine.audioStream) ||
        m_engine.audioExtractor->sourceRate() <= 0)
      m_engine.audioExtractor.reset();
  }
  // The open goes on with either decoder alone.
  return m_engine.videoDecoder || m_engine.audioExtractor;
}

void Player::takeMovieFacts(const MovieOpenOptions& options) {
  // The profile copy with the movie's facts.
  m_profile = options.profile;
  // Without an extractor the copy's sound is switched off.
  if (!m_engine.audioExtractor) m_profile.audioMode = 0;
  if (m_engine.videoDecoder) {
    const VideoInfo info = m_engine.videoDecoder->getInfo();
    frameRateOf(info.outputFrameRateCode, &m_profile.frameRateNumerator,
                &m_profile.frameRateDenominator);
    // An output code 1 (23.976) from a source code 4 (29.97) marks the movie as film.
    if (info.outputFrameRateCode == 1 && info.frameRateCode == 4) m_profile.film = true;
  }
  if (options.profiles) {
    std::string error;
    // Only a non-empty error reaches the messages.
    if (!options.profiles->keepAsDefault(m_profile, &error) && !error.empty())
      m_messages.add(true, error);
  }

  // iDCT: the decoder's own choice, or the stored index when it is valid.
  if (m_engine.videoDecoder) {
    video::IdctHost& idct = m_engine.videoDecoder->idctHost();
    // With a chosen index, the decoder's answer is kept, which may differ from the index asked
    // for.
    m_idctIndex = options.autoIdct ? idct.currentIndex() : idct.selectByIndex(options.idctIndex);
  }
  m_engine.fromBytes = 0;
}

bool Player::setUpVideo(playback::VideoThreadSetup& setup) {
  setup.decoder = m_engine.videoDecoder.get();
  setup.clock = &m_clock;
  setup.display = m_engine.display.get();
  setup.idctIndex = m_idctIndex;
  setup.film = m_profile.film ? 1 : 0;
  setup.totalLengthBytes = m_lengthBytes;
  setup.stats = &m_stats;
  setup.messages = &m_messages;
  // Without pictures the thread setup is complete and there is no picture chain to test.
  if (!m_engine.videoDecoder) return true;
  m_chainParams = displayParameters(m_profile, *m_engine.videoDecoder);
  PictureFilterChain probe;
  // The chain is built only to test the parameters and to learn its output size.
  if (!probe.build(m_chainParams)) return false;
  setup.picture = m_chainParams;
  if (m_engine.display) {
    const double w = probe.outputWidth(), h = probe.outputHeight();
    // The display aspect is corrected for what the chain cut off: ratio 1.7778 with source 720x576
    // and output 704x576 gives 1.7778 / (704 / 720) = 1.8182.
    const double aspect = m_engine.videoDecoder->displayRatio() * (h / m_chainParams.sourceHeight) /
                          (w / m_chainParams.sourceWidth);
    m_engine.display->setDisplayAspect(aspect);
  }
  return true;
}

PlayerResult Player::play() {
  if (PlayerResult r = refusal(); !r.ok) return r;
  // At the end of the movie play() answers ok without starting anything.
  if (positionPermille() >= 1000) return success();
  m_audio->send(AudioPlaybackThread::kStop);
  m_video->post(VideoPlaybackThread::kStop);
  m_clock.set(0);
  int64_t position =
      hasPictures() ? m_video->send(VideoPlaybackThread::kStopAndTell) : m_soundOnlyPosition;
  if (hasSound()) {
    // The audio thread is idle now: the reader is ours until the next send.
    const int64_t pack = m_engine.audioExtractor->reader().packStartBefore(position);
    // The raw pack goes to the audio thread; only the recorded start is clamped to 0.
    m_soundStartBytes = std::max<int64_t>(0, pack);
    m_audio->send(AudioPlaybackThread::kPosition, pack);
  }
  m_stats.begin();
  // Counting this play in advance keeps isPlaying() true until the thread has taken it.
  if (hasPictures()) m_playsPosted = m_video->playsExecuted() + 1;
  m_video->post(VideoPlaybackThread::kPlay);
  m_audio->send(AudioPlaybackThread::kPlay);
  return success();
}

PlayerResult Player::stop() {
  // No rip check here, so stopping still works while a rip runs.
  if (!m_hasMovie) return PlayerResult{false, lookupText(textid::kNoMovieOpened), true};
  if (!isPlaying()) return success();
  m_audio->send(AudioPlaybackThread::kStop);
  m_video->post(VideoPlaybackThread::kStop);
  m_stats.end();
  return success();
}

PlayerResult Player::stopAndShow(int32_t command, int64_t soundPosition) {
  if (PlayerResult r = refusal(); !r.ok) return r;
  m_audio->send(AudioPlaybackThread::kStop);
  m_video->post(VideoPlaybackThread::kStop);
  // Posted after the stop, so the thread shows the picture only once playback has stopped.
  m_video->post(command);
  // A movie without pictures plays from here next: 0 for the first picture, the movie's length for
  // the last.
  m_soundOnlyPosition = soundPosition;
  m_stats.end();
  return success();
}

PlayerResult Player::showFirst() { return stopAndShow(VideoPlaybackThread::kShowFirst, 0); }

PlayerResult Player::showLast() {
  return stopAndShow(VideoPlaybackThread::kShowLast, m_lengthBytes);
}

PlayerResult Player::seekPermille(int32_t permille, bool* dropped) {
  permille = std::clamp(permille, 0, 1000);
  // With a length of 2,000,000 bytes, 500 permille gives byte 1,000,000.
  return seekBytes(static_cast<int64_t>(static_cast<double>(m_lengthBytes) * permille * 0.001),
                   dropped);
}

PlayerResult Player::seekBytes(int64_t position, bool* dropped) {
  if (dropped) *dropped = false;
  if (PlayerResult r = refusal(); !r.ok) return r;
  position = std::clamp<int64_t>(position, 0, m_lengthBytes);
  // The sound stops even when the seek is dropped.
  m_audio->send(AudioPlaybackThread::kStop);
  m_stats.end();
  bool queued = m_video->postIfIdle(VideoPlaybackThread::kSeekKey, position);
  // The sound-only position moves only with a seek that was queued.
  if (queued) m_soundOnlyPosition = position;
  if (dropped) *dropped = !queued;
  return success();
}

PlayerResult Player::selectAudioStream(uint8_t streamId, uint8_t subStreamId) {
  if (PlayerResult r = refusal(); !r.ok) return r;
  // Both ids travel in one value, e.g. stream 0x80 with sub-stream 2 gives 0x0280.
  m_audio->send(AudioPlaybackThread::kSelectStream, streamId | (int64_t{subStreamId} << 8));
  m_engine.audioStreamId = streamId;
  m_engine.audioSubStreamId = subStreamId;
  return success();
}

int64_t Player::positionBytes() const {
  if (!m_hasMovie) return -1;
  // A negative position from the video thread reads as 0.
  if (m_engine.videoDecoder && m_video) return std::max<int64_t>(0, m_video->position());
  return m_soundOnlyPosition;
}

int32_t Player::positionPermille() const {
  if (!m_hasMovie) return -1;
  // A zero length answers 0 rather than dividing by it.
  if (m_lengthBytes <= 0) return 0;
  const int64_t p = std::clamp<int64_t>(positionBytes(), 0, m_lengthBytes);
  return static_cast<int32_t>(p * 1000 / m_lengthBytes);
}

int64_t Player::durationMs() const {
  if (!m_hasMovie) return 0;
  // A positive reserved field of the stream list is taken as the module's duration.
  if (m_engine.streamList.reserved > 0) return m_engine.streamList.reserved;
  if (m_measuredDurationMs > 0) return m_measuredDurationMs;
  double bitsPerSecond = 0;
  if (m_engine.videoDecoder) bitsPerSecond += m_engine.videoDecoder->getInfo().bitRateValue * 400.0;
  AudioStreamInfo info;
  if (m_engine.audioExtractor && m_engine.audioExtractor->streamInfo(&info))
    bitsPerSecond += info.bitrate * 1024.0;
  if (bitsPerSecond <= 0) return 0;
  // Packs of 2048 bytes carry 2018 bytes of stream data.
  return static_cast<int64_t>(static_cast<double>(m_lengthBytes) * 8 /
                              (bitsPerSecond * (2048.0 / 2018.0)) * 1000);
}

bool Player::isPlaying() const {
  if (!m_hasMovie) return false;
  // A play just posted counts as playing until the thread has taken it.
  return (m_video && (m_video->mode() == VideoPlaybackThread::Mode::Playing ||
                      m_video->playsExecuted() < m_playsPosted)) ||
         (m_audio && m_audio->mode() != AudioPlaybackThread::Mode::Idle);
}

bool Player::waitUntilStopped(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Polls every 5 ms; a timeout of 0 checks once, and the statistics close only when playback has
  // ended.
  while (isPlaying()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m_stats.end();
  return true;
}

playback::PlaybackStats Player::stats() const { return m_stats.snapshot(); }

}  // namespace brivane
