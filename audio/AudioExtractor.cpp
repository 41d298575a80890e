// SPDX-License-Identifier: GPL-2.0-or-later
// The movie's sound as 16-bit stereo PCM on the movie's time line.
#include "audio/AudioExtractor.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>

#include "audio/Ac3Decoder.h"
#include "audio/CMPEGDec.h"
#include "audio/FrameDecodeQueue.h"
#include "audio/PullBuffer.h"
#include "audio/RangeCompressor.h"
#include "audio/Resampler.h"

namespace brivane {

namespace {

constexpr int64_t kWindowTicks = 27000000;  // about one second of packets
constexpr int kAgreeingFrames = 10;
// Frames held while a window is collected: about a minute of sound. More are
// only listed when the packets' clock stands still (a damaged file); they are
// then delivered one after the other instead of piling up.
constexpr size_t kMaxHeldFrames = 2000;

// Stage sizes: chunk x count is the refill threshold of each pull buffer.
constexpr size_t kDecodedChunk = 256000, kDecodedCount = 1;
constexpr size_t kResampledChunk = 4096, kResampledCount = 10;
constexpr size_t kDeliveredChunk = 2000, kDeliveredCount = 20;

}  // namespace

AudioExtractor::AudioExtractor() = default;

AudioExtractor::~AudioExtractor() { freeChain(); }

void AudioExtractor::setStream(int streamId, int subStreamId, AudioKind kind) {
  m_streamId = streamId;
  m_subStreamId = subStreamId;
  m_kind = kind;
  m_assembler.setKind(kind);
}

bool AudioExtractor::isSelected(const PacketInfo& info) const {
  if (info.payloadLength == PacketInfo::kSkippedLength ||
      static_cast<int>(info.streamId) != m_streamId)
    return false;
  return m_kind == AudioKind::Mpeg || static_cast<int>(info.subStreamId) == m_subStreamId;
}

void AudioExtractor::setInfoFromFrame(const AudioFrame& frame) {
  AudioStreamInfo info;
  if (!parseAudioHeader(m_kind, frame.bytes.get(), frame.sizeBytes, &info)) return;
  std::lock_guard<std::mutex> lock(m_infoLock);
  m_info = info;
  m_infoValid = true;
}

bool AudioExtractor::streamInfo(AudioStreamInfo* info) const {
  std::lock_guard<std::mutex> lock(m_infoLock);
  if (!m_infoValid) return false;
  *info = m_info;
  return true;
}

int AudioExtractor::probeRate(int streamId, int subStreamId, bool takeFirstStream, bool* agreed) {
  *agreed = false;
  settleDecoding();
  if (!m_reader.setPosition(0)) return 0;
  m_reader.resetTimeline();
  m_assembler.reset();
  m_frames.clear();
  bool haveStream = !takeFirstStream;
  if (haveStream) {
    AudioKind kind{};
    if (!audioKindOf(streamId, subStreamId, &kind)) return 0;
    setStream(streamId, subStreamId, kind);
  }
  int rate = 0;
  int agreeing = 0;
  const uint8_t* payload = nullptr;
  PacketInfo info;
  while (!*agreed && m_reader.nextPacket(payload, info)) {
    if (info.payloadLength == PacketInfo::kSkippedLength) continue;
    if (!haveStream) {
      AudioKind kind{};
      if (!audioKindOf(static_cast<int>(info.streamId), static_cast<int>(info.subStreamId), &kind))
        continue;
      setStream(static_cast<int>(info.streamId), static_cast<int>(info.subStreamId), kind);
      haveStream = true;
    }
    if (!isSelected(info)) continue;
    m_assembler.feed(payload, static_cast<int>(info.payloadLength), 0, m_frames);
    while (!m_frames.empty()) {
      setInfoFromFrame(m_frames.front());
      AudioStreamInfo facts;
      streamInfo(&facts);
      agreeing = facts.sampleRate == rate ? agreeing + 1 : 0;
      rate = facts.sampleRate;
      m_frames.pop_front();
      if (agreeing >= kAgreeingFrames) {
        *agreed = true;
        break;
      }
    }
  }
  m_frames.clear();
  m_assembler.reset();
  return rate;
}

bool AudioExtractor::probe(const StreamPair* pair) {
  m_reader.bind(pair);
  {
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_infoValid = false;
  }
  bool agreed = false;
  const int rate = probeRate(0, 0, true, &agreed);
  if (rate > 0) {
    m_sourceRate = rate;
    m_rateStreamId = m_streamId;
    m_rateSubStreamId = m_subStreamId;
  }
  return agreed;
}

bool AudioExtractor::selectStream(int streamId, int subStreamId) {
  AudioKind kind{};
  if (!audioKindOf(streamId, subStreamId, &kind)) return false;
  if (kind == AudioKind::Mpeg) subStreamId = 0;
  settleDecoding();
  setStream(streamId, subStreamId, kind);
  m_frames.clear();
  m_assembler.reset();
  {
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_infoValid = false;
  }
  // Each track has its own rate: a track played at another's would run at the
  // wrong speed. Read it from the track itself and put the reader back.
  if (streamId != m_rateStreamId || subStreamId != m_rateSubStreamId) {
    const int64_t position = m_reader.position();
    bool agreed = false;
    const int rate = probeRate(streamId, subStreamId, false, &agreed);
    if (rate > 0) {
      m_sourceRate = rate;
      m_rateStreamId = streamId;
      m_rateSubStreamId = subStreamId;
    }
    {
      std::lock_guard<std::mutex> lock(m_infoLock);
      m_infoValid = false;
    }
    if (position >= 0) m_reader.setPosition(position);
  }
  return true;
}

void AudioExtractor::publishOptions(const AudioOptions& options) {
  m_options.compress.store(options.compress, std::memory_order_relaxed);
  m_options.compressionLevel.store(options.compressionLevel, std::memory_order_relaxed);
  m_options.normalise.store(options.normalise, std::memory_order_relaxed);
  m_options.normalisePercent.store(options.normalisePercent, std::memory_order_relaxed);
}

bool AudioExtractor::preparePcm(int outputRateHz, uint32_t mode, const AudioOptions& options,
                                const PcmRange& range) {
  m_mode = mode;
  publishOptions(options);
  AudioKind kind{};
  if (!audioKindOf(options.streamId, options.subStreamId, &kind)) return false;
  if (options.streamId != m_streamId ||
      (kind == AudioKind::Ac3 && options.subStreamId != m_subStreamId)) {
    if (!selectStream(options.streamId, options.subStreamId)) return false;
  }
  setRange(range);
  if (!(mode & AUDIO_DECODE)) return false;
  if (m_sourceRate <= 0 || outputRateHz <= 0) return false;
  startReading(outputRateHz);
  startDecoders();
  buildChain(options);
  m_active = true;
  return true;
}

void AudioExtractor::setRange(const PcmRange& range) {
  m_timeline.reset(m_sourceRate, range.startTicks);
  m_start = Mark{};
  m_end = Mark{};
  // A time is a sample of the line; a byte position becomes one once the
  // reading has got there.
  const auto frameOf = [&](int64_t ticks) {
    return std::max<int64_t>(m_timeline.framesAt(ticks - range.startTicks), 0);
  };
  if (range.startTimeTicks >= 0)
    m_start.lineFrames = frameOf(range.startTimeTicks);
  else
    m_start.bytes = range.startBytes;
  m_startSet = range.startTimeTicks >= 0 || range.startBytes >= 0;
  if (range.endTimeTicks >= 0)
    m_end.lineFrames = frameOf(range.endTimeTicks);
  else
    m_end.bytes = range.endBytes;
  m_maxScr = 0;
  m_lineFrames = 0;
  m_sourceFrames = 0;
  m_totalOutFrames = 0;
  m_deliveredFrames = 0;
  m_lastBlockFrames = 0;
  m_readerDone = false;
  m_soundEnded = false;
  m_reader.resetTimeline();
}

void AudioExtractor::startReading(int outputRateHz) {
  settleDecoding();
  m_frames.clear();
  m_windowRead = false;
  m_heldPosition = -1;
  m_assembler.reset();
  m_outputRate = outputRateHz;
  m_havePacket = readPacket();
  m_lastScr = m_havePacket ? m_packet.scr : 0;
  m_readerDone = !m_havePacket;
  noteMarks(m_lastScr);
}

void AudioExtractor::startDecoders() {
  if (!m_ac3) m_ac3 = std::make_unique<Ac3Decoder>();
  if (!m_mpeg) m_mpeg = std::make_unique<CMPEGDec>();
  m_ac3->init();
  if (!m_decodeAheadAllowed || std::thread::hardware_concurrency() < 2)
    m_decodeAhead.reset();
  else if (!m_decodeAhead) {
    try {
      m_decodeAhead = std::make_unique<FrameDecodeQueue>(
          [this](const AudioFrame& f, int16_t* at) { decodeNow(f, at); });
    } catch (const std::system_error&) {
      // No thread to be had: the frames are decoded as they are placed.
    }
  }
  // A fresh start: no history of frames from another position.
  m_mpeg->init();
}

void AudioExtractor::buildChain(const AudioOptions& options) {
  // The stages are built afresh: blocks left from an earlier preparation
  // belong to another position, and the resampler to another rate.
  m_deliveredPcm.reset();
  m_resampledPcm.reset();
  m_resampler.reset();
  m_decodedPcm.reset();
  m_decodedPcm =
      std::make_unique<PullBuffer>(static_cast<PcmSource*>(this), kDecodedChunk, kDecodedCount);
  PullBuffer* compressorSource = m_decodedPcm.get();
  if (m_outputRate != m_sourceRate) {
    m_resampler = std::make_unique<Resampler>(m_decodedPcm.get(), m_sourceRate, m_outputRate);
    m_resampledPcm =
        std::make_unique<PullBuffer>(m_resampler.get(), kResampledChunk, kResampledCount);
    compressorSource = m_resampledPcm.get();
  }
  if (!m_compressor) m_compressor = std::make_unique<RangeCompressor>();
  m_compressor->setSource(compressorSource);
  m_deliveredPcm =
      std::make_unique<PullBuffer>(m_compressor.get(), kDeliveredChunk, kDeliveredCount);
  m_compressor->setEnabled(options.compress);
  if (options.compress) m_compressor->setLevel(options.compressionLevel);
}

bool AudioExtractor::readPacket() {
  Mark* const marks[] = {&m_start, &m_end};
  bool watching = false;
  for (Mark* m : marks) watching = watching || (m->bytes >= 0 && !m->packRead);
  if (!watching) {
    if (!m_reader.nextPacketContinuous(m_payload, m_packet)) return false;
    m_maxScr = std::max(m_maxScr, m_packet.scr);
    return true;
  }
  // A mark's time is that of the first pack that starts at or after it: one
  // read once the reading has got there, so not one that began before it.
  const int64_t at = m_reader.position();
  for (Mark* m : marks) m->reached = m->reached || (m->bytes >= 0 && at >= m->bytes);
  if (!m_reader.nextPacketContinuous(m_payload, m_packet)) return false;
  m_maxScr = std::max(m_maxScr, m_packet.scr);
  for (Mark* m : marks) {
    if (m->reached && !m->packRead && m_packet.packHeaderSeen) {
      m->packRead = true;
      // Just after a join the clock may stand a little behind the time
      // already reached (the sound is laid to follow on): the time of such
      // a position is the time reached.
      m->scr = m_maxScr;
    }
  }
  return true;
}

int64_t AudioExtractor::outFramesOf(int64_t sourceFrames) const {
  if (m_outputRate == m_sourceRate) return sourceFrames;
  return Resampler::outputFramesOf(sourceFrames, m_sourceRate, m_outputRate);
}

void AudioExtractor::noteMarks(int64_t windowStartScr) {
  for (Mark* m : {&m_start, &m_end}) {
    if (!m->packRead || m->lineFrames >= 0) continue;
    const int64_t into =
        std::clamp<int64_t>(m->scr - windowStartScr, 0, AudioTimeline::kLongestWindowTicks);
    m->lineFrames = m_timeline.framesAt(m_timeline.totalTicks() + into);
  }
}

int64_t AudioExtractor::keep(int16_t* dest, int64_t n) {
  int64_t drop = 0;
  if (m_startSet)
    drop =
        m_start.lineFrames < 0 ? n : std::clamp<int64_t>(m_start.lineFrames - m_lineFrames, 0, n);
  m_lineFrames += n;
  if (drop > 0 && drop < n)
    std::memmove(dest, dest + 2 * drop, static_cast<size_t>(n - drop) * kStereoFrameBytes);
  m_sourceFrames += n - drop;
  return n - drop;
}

int64_t AudioExtractor::rangeOutFrames() const {
  if (m_end.lineFrames < 0) return -1;
  // A start not reached by the end lies after it: the range is empty.
  const int64_t first = m_startSet ? m_start.lineFrames : 0;
  if (first < 0) return 0;
  return outFramesOf(std::max<int64_t>(m_end.lineFrames - first, 0));
}

void AudioExtractor::feedCurrent() {
  if (!m_havePacket || !isSelected(m_packet)) return;
  const bool hadFrames = !m_frames.empty();
  const auto last = hadFrames ? std::prev(m_frames.end()) : m_frames.end();
  m_assembler.feed(m_payload, static_cast<int>(m_packet.payloadLength), m_packet.pts, m_frames);
  if (m_decodeAhead)
    m_decodeAhead->push(hadFrames ? std::next(last) : m_frames.begin(), m_frames.end());
}

void AudioExtractor::settleDecoding() {
  if (m_decodeAhead) m_decodeAhead->settle();
}

void AudioExtractor::decodeFrame(const AudioFrame& frame, int16_t* at) {
  if (frame.pcm)
    std::memcpy(at, frame.pcm.get(), static_cast<size_t>(frame.samples) * kStereoFrameBytes);
  else
    decodeNow(frame, at);
}

void AudioExtractor::decodeNow(const AudioFrame& frame, int16_t* at) {
  if (m_kind == AudioKind::Ac3)
    m_ac3->decodeFrame(at, frame.bytes.get(), frame.sizeBytes);
  else
    m_mpeg->decodeFrame(at, frame.bytes.get(), frame.sizeBytes);
}

size_t AudioExtractor::maxProduceBytes() const {
  // The longest window, rounded up, and one frame of slack.
  const int rate = m_sourceRate > 0 ? m_sourceRate : 48000;
  const int64_t frames =
      AudioTimeline::ticksToFrames(AudioTimeline::kLongestWindowTicks, rate) + 2 + kAc3FrameSamples;
  return static_cast<size_t>(frames) * kStereoFrameBytes;
}

void AudioExtractor::readWindow() {
  // About one second of packets: the window runs from the clock of the packet
  // in hand to that of the first packet a second or more later.
  const int64_t start = m_lastScr;
  int64_t end = start;
  for (;;) {
    feedCurrent();
    m_havePacket = readPacket();
    if (!m_havePacket) {
      m_readerDone = true;
      break;
    }
    noteMarks(start);
    end = m_packet.scr;
    m_lastScr = end;
    if (end - start >= kWindowTicks || m_frames.size() > kMaxHeldFrames) break;
  }
  // A long gap between packets (a damaged or joined file) is cut to 1.5 s
  // of silence; the sound goes on after it.
  if (end - start > AudioTimeline::kLongestWindowTicks)
    end = start + AudioTimeline::kLongestWindowTicks;
  m_windowStart = start;
  m_windowEnd = end;
  m_windowRead = true;
}

int64_t AudioExtractor::position() const {
  return m_heldPosition >= 0 ? m_heldPosition : m_reader.position();
}

size_t AudioExtractor::produce(uint8_t* destination) {
  if (m_soundEnded || !m_active) return 0;
  auto* dest = reinterpret_cast<int16_t*>(destination);
  const auto decode = [this](const AudioFrame& f, int16_t* at) { decodeFrame(f, at); };
  const int64_t room = static_cast<int64_t>(maxProduceBytes() / kStereoFrameBytes);

  // 0 would tell the stages the sound has ended, so a window that is due no
  // frames (a clock that stands still or runs back) is followed by the next.
  for (;;) {
    // A window read ahead is placed first, even when its reading met the end.
    if (!m_windowRead && (m_readerDone || m_frames.size() > kMaxHeldFrames)) {
      settleDecoding();
      // The packets are used up (or their clock stands still): deliver what
      // is held, a split frame's tail and every listed frame in order, rather
      // than dropping it.
      const int64_t n = m_timeline.flush(m_frames, dest, room, decode);
      const int64_t kept = keep(dest, n);
      if (m_readerDone && (n == 0 || m_timeline.drained(m_frames))) {
        m_soundEnded = true;
        m_totalOutFrames = outFramesOf(m_sourceFrames);
      }
      if (kept > 0 || m_soundEnded) return static_cast<size_t>(kept) * kStereoFrameBytes;
      continue;
    }

    if (!m_windowRead) readWindow();
    m_windowRead = false;
    m_heldPosition = -1;
    const int64_t start = m_windowStart, end = m_windowEnd;

    const int64_t n = std::min(m_timeline.advance(end - start), room);
    settleDecoding();
    bool known;
    {
      std::lock_guard<std::mutex> lock(m_infoLock);
      known = m_infoValid;
    }
    if (!known && !m_frames.empty()) setInfoFromFrame(m_frames.front());
    m_timeline.place(start, end, n, m_frames, dest, decode);
    const int64_t kept = keep(dest, n);
    if (n > 0) {
      // While the caller works through this window, the next one is read and
      // its frames decoded on the other thread. The position the caller sees
      // stays where this window's reading ended.
      if (m_decodeAhead && !m_readerDone && m_frames.size() <= kMaxHeldFrames) {
        m_heldPosition = m_reader.position();
        readWindow();
      }
      if (kept > 0) return static_cast<size_t>(kept) * kStereoFrameBytes;
    }
  }
}

void AudioExtractor::normalise(int16_t* samples, int count, int32_t percent) {
  const float factor = static_cast<float>(percent) * 0.01f;
  for (int i = 0; i < count; ++i) {
    const float v = std::clamp(samples[i] * factor, -32768.0f, 32767.0f);
    samples[i] = static_cast<int16_t>(v);
  }
}

bool AudioExtractor::fetch(int frames, const uint8_t** out) {
  *out = nullptr;
  m_lastBlockFrames = 0;
  if (!m_active || frames <= 0) return false;
  if (m_soundEnded && m_deliveredFrames >= m_totalOutFrames) return false;
  const int64_t rangeFrames = rangeOutFrames();
  if (rangeFrames >= 0 && m_deliveredFrames >= rangeFrames) return false;
  if (m_mode & AUDIO_LIVE_OPTIONS) {
    const bool on = m_options.compress.load(std::memory_order_relaxed);
    m_compressor->setEnabled(on);
    if (on) m_compressor->setLevel(m_options.compressionLevel.load(std::memory_order_relaxed));
  }
  const bool norm = m_options.normalise.load(std::memory_order_relaxed);
  const int32_t percent = m_options.normalisePercent.load(std::memory_order_relaxed);
  uint8_t* block = m_deliveredPcm->read(static_cast<size_t>(frames) * kStereoFrameBytes);
  if (norm) normalise(reinterpret_cast<int16_t*>(block), 2 * frames, percent);
  int64_t real = frames;
  if (m_soundEnded) real = std::clamp<int64_t>(m_totalOutFrames - m_deliveredFrames, 0, frames);
  // The range's end is known before any sound past it has been made.
  if (rangeOutFrames() >= 0)
    real = std::clamp<int64_t>(rangeOutFrames() - m_deliveredFrames, 0, real);
  if (real == 0) return false;
  m_deliveredFrames += frames;
  m_lastBlockFrames = static_cast<int>(real);
  *out = block;
  return true;
}

int AudioExtractor::damagedFrames() const {
  return (m_ac3 ? m_ac3->rejectedFrames() : 0) + (m_mpeg ? m_mpeg->rejectedFrames() : 0);
}

void AudioExtractor::freeChain() {
  m_decodeAhead.reset();  // its thread uses the decoders
  m_deliveredPcm.reset();
  m_compressor.reset();
  m_resampledPcm.reset();
  m_resampler.reset();
  m_decodedPcm.reset();
  m_ac3.reset();
  m_mpeg.reset();
}

void AudioExtractor::stop() {
  settleDecoding();
  m_windowRead = false;
  m_heldPosition = -1;
  m_active = false;
  if (m_mode & AUDIO_DECODE) freeChain();
  m_frames.clear();
  m_havePacket = false;
}

}  // namespace brivane
