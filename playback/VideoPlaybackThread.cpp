// SPDX-License-Identifier: GPL-2.0-or-later
// The video playback thread's run loop and commands.
#include "playback/VideoPlaybackThread.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "playback/MovieDisplay.h"
#include "video/VideoDecoder.h"

namespace brivane::playback {

namespace {
// 27,000,000 ticks per second divided by 10000 units per second gives 2700.
constexpr int64_t kTicksPerTenthMs = 2700;  // 27 MHz ticks per 0.1 ms
}  // namespace

VideoPlaybackThread::VideoPlaybackThread(const VideoThreadSetup& setup) : m_setup(setup) {}

VideoPlaybackThread::~VideoPlaybackThread() { stop(); }

void VideoPlaybackThread::setMode(Mode mode) {
  m_mode.store(mode, std::memory_order_release);
  // The display learns whether anything plays; every mode except Idle counts as playing.
  if (m_setup.display) m_setup.display->setPlaying(mode != Mode::Idle);
}

void VideoPlaybackThread::runWithoutDecoder() {
  for (;;) {
    platform::WorkerMessage m;
    // When no message is waiting, this blocks until one arrives instead of spinning.
    if (!receive(m)) {
      waitForMessage();
      continue;
    }
    // Every command is answered with 0, so a sender waiting on any command gets a reply; quit is
    // answered before the loop returns.
    reply(m, 0);
    if (m.command == kQuit) return;
  }
}

void VideoPlaybackThread::run() {
  // With no decoder, or a filter chain that cannot be built, the thread only answers commands.
  if (!m_setup.decoder || !preparePictures()) return runWithoutDecoder();
  for (;;) {
    platform::WorkerMessage m;
    // Takes at most one command per turn, then advances. Only in Idle with nothing queued does the
    // loop wait rather than decode.
    if (receive(m)) {
      if (!execute(m)) break;
    } else if (mode() == Mode::Idle) {
      waitForMessage();
      continue;
    }
    advance();
  }
  // stopDecoder returns at once when the decoder is not running, so after kQuit these steps change
  // nothing.
  stopDecoder();
  setMode(Mode::Idle);
  m_pool.reset();
}

bool VideoPlaybackThread::preparePictures() {
  if (!m_chain.build(m_setup.picture)) {
    if (m_setup.messages)
      m_setup.messages->add(true,
                            "The pictures of this movie cannot be shown with the current picture "
                            "settings (crop, letterbox or size); only its sound plays.");
    return false;
  }
  // The output takes the chain's size, while the pool frames take the decoder's coded size.
  m_output.setFormat(m_chain.outputWidth(), m_chain.outputHeight(), kFormat420);
  const VideoInfo& info = m_setup.decoder->getInfo();
  m_pool = std::make_unique<FramePool>(info.codedWidth, info.codedHeight, kFormat420, kPoolFrames);
  return true;
}

void VideoPlaybackThread::advance() {
  FrameBuffer* frame = nullptr;
  bool show = true;
  int64_t offsetTenthMs = -1;
  // The mode is read once: a step switches to Idle before its picture is presented, and present
  // must still learn the picture was not played.
  const Mode now = mode();
  if (now == Mode::Playing) {
    frame = nextPlayedPicture(&show, &offsetTenthMs);
  } else if (now != Mode::Idle) {
    // A step yields one picture, then stops the decoder and goes idle.
    frame = stepPicture();
    stopDecoder();
    setMode(Mode::Idle);
  }
  if (frame) present(*frame, show, now == Mode::Playing, offsetTenthMs);
  // Position is published after every turn for readers on other threads.
  m_position.store(m_setup.decoder->tell(), std::memory_order_relaxed);
  // Keep the picture on show for repaints once nothing plays any more.
  if (mode() == Mode::Idle && m_unstored) {
    if (m_setup.display) m_setup.display->store(m_output);
    m_unstored = false;
  }
}

FrameBuffer* VideoPlaybackThread::nextPlayedPicture(bool* show, int64_t* offsetTenthMs) {
  FrameBuffer* frame = nullptr;
  // Both a failed getFrame and a null frame count as the end of the movie.
  if (!m_setup.decoder->getFrame(frame) || !frame) {
    // The end of the movie: go idle through the queue, so a command
    // already waiting is executed first.
    post(kStop);
    return nullptr;
  }
  *show = pace(*frame, offsetTenthMs);
  return frame;
}

void VideoPlaybackThread::present(FrameBuffer& frame, bool show, bool playing,
                                  int64_t offsetTenthMs) {
  // End time in 0.1 ms units; for example, pts 27,000,000 gives 10000, and with a duration of 400
  // the end is 10400.
  const int64_t endTenthMs = frame.pts27MHz / kTicksPerTenthMs + frame.durationTenthMs;
  // A picture that is not to be shown, or whose filter run fails, counts as dropped while playing.
  // Stepped pictures are never counted.
  if (show && m_chain.run(frame, m_output)) {
    if (m_setup.display) m_setup.display->show(m_output, true);
    m_unstored = true;
    if (playing && m_setup.stats) m_setup.stats->pictureShown(m_late, offsetTenthMs, endTenthMs);
  } else if (playing && m_setup.stats) {
    m_setup.stats->pictureDropped(endTenthMs);
  }
  // The frame goes back to the pool whether it was shown or not.
  frame.release();
}

bool VideoPlaybackThread::pace(const FrameBuffer& frame, int64_t* offsetTenthMs) {
  // play resets the counter to 0, so the first picture of a play counts as 1.
  const uint64_t count = m_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  // pts 0 means no time stamp: the picture waits its own duration (negative durations count as 0)
  // and the offset stays -1.
  if (frame.pts27MHz == 0) {
    waitForMessageFor(std::chrono::microseconds(int64_t{100} * std::max(0, frame.durationTenthMs)));
  } else {
    const int64_t at = frame.pts27MHz / kTicksPerTenthMs;
    // The slice is four frame durations and at least 1 unit; for example, a duration of 400 gives
    // 1600, or 160 ms.
    const int64_t slice = std::max<int64_t>(1, 4 * int64_t{frame.durationTenthMs});
    int64_t now = m_setup.clock->now();
    if (at >= now) {
      // Early or on time. A wait is cut short by a command, which is then
      // executed before the next picture.
      const bool jump = at - now > kLongestWaitTenthMs;
      while (at > now) {
        // Each 0.1 ms unit is 100 microseconds. The loop stops when a message arrives, or after
        // one slice in jump mode.
        if (waitForMessageFor(std::chrono::microseconds(100 * std::min(at - now, slice))) || jump)
          break;
        now = m_setup.clock->now();
      }
      // Being on time or early clears the late flag.
      m_late = false;
    } else if (now - at >= kLateTenthMs) {
      m_late = true;
    }
    *offsetTenthMs = std::llabs(at - m_setup.clock->now());
  }
  // While late, only the 20th, 40th and so on pictures since play are shown; the rest are dropped.
  return !m_late || count % kLateShowEvery == 0;
}

void VideoPlaybackThread::stopDecoder() {
  if (!m_decoderRunning) return;
  m_setup.decoder->stop();
  m_decoderRunning = false;
}

bool VideoPlaybackThread::startDecoder(int64_t rangeStart, bool rangeMode) {
  VideoStartParams p;
  p.idctIndex = m_setup.idctIndex;
  p.film = m_setup.film;
  p.rangeStart = rangeStart;
  p.rangeEnd = m_setup.totalLengthBytes;
  p.rangeDecoding = rangeMode ? 1 : 0;
  p.pool = m_pool.get();
  // The flag follows start's result, so stopDecoder never stops a decoder that failed to start.
  m_decoderRunning = m_setup.decoder->start(p);
  return m_decoderRunning;
}

void VideoPlaybackThread::seekAndStep(int64_t position, Mode step) {
  stopDecoder();
  m_setup.decoder->seekPosition(position);
  // Step decoding restarts at the seek point without range decoding; if the start fails, the
  // thread goes idle.
  setMode(startDecoder(0, false) ? step : Mode::Idle);
}

bool VideoPlaybackThread::execute(const platform::WorkerMessage& m) {
  int64_t result = 0;
  switch (m.command) {
    case kQuit:
      stopDecoder();
      setMode(Mode::Idle);
      m_pool.reset();
      reply(m, 0);
      return false;
    case kSeekKey:
      // Clamps the byte position to the range 0 through the movie length.
      seekAndStep(std::clamp<int64_t>(m.argument, 0, m_setup.totalLengthBytes),
                  Mode::StepKeyForward);
      m_playFrom = -1;
      break;
    case kShowFirst:
      seekAndStep(0, Mode::StepForward);
      // After the first picture is shown, a play starts from the movie's start rather than after
      // that picture.
      m_playFrom = 0;
      break;
    case kShowLast:
      seekAndStep(m_setup.totalLengthBytes, Mode::StepBack);
      m_playFrom = -1;
      break;
    case kStopAndTell:
      stopDecoder();
      setMode(Mode::Idle);
      // The reply is where a play would start: m_playFrom when set, otherwise the decoder's
      // position.
      result = m_playFrom >= 0 ? m_playFrom : m_setup.decoder->tell();
      break;
    case kPlay: {
      stopDecoder();
      const int64_t from = m_playFrom >= 0 ? m_playFrom : m_setup.decoder->tell();
      m_playFrom = -1;
      m_late = false;
      // The counter restarts, so pictureCount and the late-show rhythm begin again with this play.
      m_counter.store(0, std::memory_order_relaxed);
      setMode(startDecoder(std::max<int64_t>(0, from), true) ? Mode::Playing : Mode::Idle);
      // The play counter increments even when the decoder failed to start, so a sender still sees
      // its play taken.
      m_plays.fetch_add(1, std::memory_order_release);
      break;
    }
    case kStop:
      stopDecoder();
      setMode(Mode::Idle);
      break;
    default:
      break;  // changes nothing, but a sender still gets its answer
  }
  m_position.store(m_setup.decoder->tell(), std::memory_order_relaxed);
  // Every command except quit publishes the position and is then answered.
  reply(m, result);
  return true;
}

// The last picture in display order is the newest anchor, which only a
// forward decode of the last group reaches: a step back from the end has no
// picture in hand to start from and would show the picture on show again.
// The group is found from further and further before the end.
bool VideoPlaybackThread::stepToLastPicture(const video::PictureStore*& store) {
  constexpr int64_t kFirstLookBackBytes = 512 * 1024;
  CVideoDecoder& decoder = *m_setup.decoder;
  const int64_t total = m_setup.totalLengthBytes;
  for (int64_t back = kFirstLookBackBytes;; back *= 2) {
    // The look-back doubles from 512 KiB. For a 3 MiB movie, from is 2.5 MiB, 2 MiB, 1 MiB, then
    // 0, after which a failure returns false.
    const int64_t from = std::max<int64_t>(0, total - back);
    // Where from is no video byte, the search still goes on from there, as
    // for a seek on the time track.
    stopDecoder();
    decoder.seekPosition(from);
    const video::PictureStore* shown = nullptr;
    if (startDecoder(0, false) && decoder.stepKeyForward(shown)) {
      // A step that finds nothing more hands out no store.
      for (const video::PictureStore* next = nullptr; decoder.stepForward(next);) shown = next;
      store = shown;
      return true;
    }
    if (from == 0) return false;
  }
}

FrameBuffer* VideoPlaybackThread::stepPicture() {
  CVideoDecoder& decoder = *m_setup.decoder;
  const video::PictureStore* store = nullptr;
  bool ok = false;
  switch (mode()) {
    case Mode::StepForward:
      ok = decoder.stepForward(store);
      break;
    case Mode::StepBack:
      ok = stepToLastPicture(store);
      break;
    case Mode::StepKeyForward:
      ok = decoder.stepKeyForward(store);
      break;
    default:
      break;
  }
  if (!ok || !store) return nullptr;
  // With a wait of zero, no free pool frame means no picture for this step.
  FrameBuffer* frame = m_pool->tryTake(std::chrono::milliseconds(0));
  if (!frame) return nullptr;
  const video::PlaneSet src = store->planes();
  const PlaneDescription dst = frame->planes();
  uint8_t* planes[3] = {dst.y, dst.cb, dst.cr};
  const int widths[3] = {dst.width, dst.chromaWidth, dst.chromaWidth};
  const int heights[3] = {dst.height, dst.chromaHeight, dst.chromaHeight};
  for (int c = 0; c < 3; ++c) {
    // The chroma planes are half the source width and height. Each copy is limited to the smaller
    // of source and frame, and rows are laid at the frame's plane width.
    const int w = std::min(widths[c], c ? src.width / 2 : src.width);
    const int h = std::min(heights[c], c ? src.height / 2 : src.height);
    for (int y = 0; y < h; ++y)
      std::memcpy(planes[c] + static_cast<ptrdiff_t>(y) * widths[c],
                  src.plane[c] + y * src.pitch[c], static_cast<size_t>(std::max(0, w)));
  }
  // pts 0 marks the copy as having no time stamp.
  frame->pts27MHz = 0;
  frame->structure = kStructureProgressive;
  return frame;
}

}  // namespace brivane::playback
