// SPDX-License-Identifier: GPL-2.0-or-later
// The audio playback thread's run loop and commands.
#include "playback/AudioPlaybackThread.h"

#include <algorithm>
#include <chrono>

#include "audio/AudioExtractor.h"

namespace brivane::playback {

namespace {
// How often a draining device is asked whether it has played out.
constexpr std::chrono::milliseconds kDrainPoll{10};
}  // namespace

AudioPlaybackThread::AudioPlaybackThread(AudioThreadSetup setup) : m_setup(std::move(setup)) {
  if (!m_setup.device) {
    m_setup.device = platform::makeNullWaveOut();
    if (!m_setup.device->open(m_setup.format)) m_setup.device.reset();
  }
  // Without a device of any kind (a format no device takes) nothing would
  // pace the sound: the movie plays as one without sound, on the clock.
  if (!m_setup.device) m_setup.extractor = nullptr;
  if (m_setup.device) m_backend.store(m_setup.device->backendName());
  publishStats();
}

AudioPlaybackThread::~AudioPlaybackThread() {
  stop();
  if (m_setup.device) m_setup.device->close();
}

void AudioPlaybackThread::publishStats() {
  if (!m_setup.stats) return;
  uint64_t underruns = m_underrunsBefore + (m_setup.device ? m_setup.device->underruns() : 0);
  m_setup.stats->setAudio(backendName(), underruns);
}

void AudioPlaybackThread::run() {
  // The sound must not stall behind the pictures; where the system does not
  // allow it the thread plays at normal priority.
  if (m_setup.extractor) platform::WorkerThread::raiseCurrentThreadPriority();
  for (;;) {
    platform::WorkerMessage m;
    if (receive(m)) {
      if (!execute(m)) break;
      continue;
    }
    switch (mode()) {
      case Mode::Idle:
        waitForMessage();
        break;
      case Mode::Playing:
        playBlock();
        break;
      case Mode::Draining:
        if (m_setup.stats && m_setup.device)
          m_setup.stats->soundPlayed(m_sampleCount * kClockTicksPerSecond /
                                         m_setup.format.sampleRate -
                                     10 * int64_t{m_setup.device->queuedMilliseconds()});
        if (!m_setup.device || m_setup.device->queuedMilliseconds() <= 0) {
          if (m_setup.device) m_setup.device->reset();
          m_mode.store(Mode::Idle, std::memory_order_release);
        } else {
          waitForMessageFor(kDrainPoll);
        }
        break;
    }
  }
}

bool AudioPlaybackThread::execute(const platform::WorkerMessage& m) {
  if (!m_setup.extractor) {
    reply(m, 0);
    return m.command != kQuit;
  }
  switch (m.command) {
    case kQuit:
      stopExtractor();
      m_mode.store(Mode::Idle, std::memory_order_release);
      reply(m, 0);
      return false;
    case kPosition:
      stopExtractor();
      if (m_setup.device) m_setup.device->reset();
      m_setup.extractor->reader().setPosition(std::max<int64_t>(0, m.argument));
      m_freshlyPrepared = prepare();
      m_mode.store(Mode::Idle, std::memory_order_release);
      break;
    case kPlay:
      // Preparing reads the first packet: preparing again would start one
      // packet later than the position the pictures start from.
      if (!m_freshlyPrepared) {
        stopExtractor();
        m_freshlyPrepared = prepare();
      }
      m_sampleCount = 0;
      m_mode.store(m_freshlyPrepared ? Mode::Playing : Mode::Idle, std::memory_order_release);
      m_freshlyPrepared = false;
      break;
    case kStop:
      stopExtractor();
      if (m_setup.device) m_setup.device->reset();
      m_mode.store(Mode::Idle, std::memory_order_release);
      break;
    case kSelectStream: {
      const int streamId = static_cast<int>(m.argument & 0xFF);
      const int subStreamId = static_cast<int>((m.argument >> 8) & 0xFF);
      if (m_setup.extractor->selectStream(streamId, subStreamId)) {
        m_setup.options.streamId = static_cast<uint8_t>(streamId);
        m_setup.options.subStreamId = static_cast<uint8_t>(subStreamId);
      }
      break;
    }
    default:
      break;
  }
  reply(m, 0);
  return true;
}

bool AudioPlaybackThread::prepare() {
  m_extractorInUse =
      m_setup.extractor->preparePcm(static_cast<int>(m_setup.format.sampleRate),
                                    AUDIO_DECODE | AUDIO_LIVE_OPTIONS, m_setup.options);
  return m_extractorInUse;
}

void AudioPlaybackThread::stopExtractor() {
  m_freshlyPrepared = false;
  // Only what this thread prepared: a rip job may hold the extractor.
  if (!m_extractorInUse) return;
  m_setup.extractor->stop();
  m_extractorInUse = false;
}

void AudioPlaybackThread::playBlock() {
  const uint8_t* block = nullptr;
  if (!m_setup.extractor->fetch(kBlockFrames, &block) || !block) {
    // All the sound is written: let the device play out what it holds
    // rather than cut the movie's last second and a half.
    stopExtractor();
    m_mode.store(Mode::Draining, std::memory_order_release);
    return;
  }
  m_sampleCount += kBlockFrames;
  const int64_t audioTenthMs = m_sampleCount * kClockTicksPerSecond / m_setup.format.sampleRate;
  if (!m_setup.device->write(block)) {
    if (m_setup.messages)
      m_setup.messages->add(true, "The sound device stopped working (" + m_setup.device->error() +
                                      "); the movie plays on without sound.");
    switchToNullDevice();
    m_setup.device->write(block);
  }
  // The clock is what has been heard: everything written minus what the
  // device still holds. Taken after the write, so the block just written
  // counts as held.
  const int64_t heardTenthMs = audioTenthMs - 10 * int64_t{m_setup.device->queuedMilliseconds()};
  m_setup.clock->set(heardTenthMs);
  if (m_setup.stats) {
    // What the device still holds is not played yet: a stop now discards it.
    m_setup.stats->soundPlayed(heardTenthMs);
    publishStats();
  }
}

void AudioPlaybackThread::switchToNullDevice() {
  m_underrunsBefore += m_setup.device->underruns();
  m_setup.device->close();
  // The same format opened before, so the null device takes it.
  m_setup.device = platform::makeNullWaveOut();
  m_setup.device->open(m_setup.format);
  m_backend.store(m_setup.device->backendName());
  publishStats();
}

}  // namespace brivane::playback
