// SPDX-License-Identifier: GPL-2.0-or-later
// The movie's sound as 16-bit stereo PCM on the movie's time line.
//
// Use (one thread drives the extractor at a time):
//   AudioExtractor ex;
//   ex.probe(&engine.audioStream);                  // finds the stream and its rate
//   ex.reader().setPosition(fromBytes);
//   ex.preparePcm(44100, AUDIO_DECODE, profile.audio);
//   const uint8_t* block;
//   while (ex.fetch(6144, &block))
//     write(block, kStereoFrameBytes * ex.lastBlockFrames());
//   ex.stop();
// fetch() returns false exactly once all the sound has been delivered: the
// last block that returns true may end in silence, and lastBlockFrames() says
// how much of it is sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/AudioTimeline.h"
#include "audio/FrameAssembler.h"
#include "audio/PcmSource.h"
#include "demux/AudioHeader.h"
#include "demux/PacketReader.h"
#include "settings/Profile.h"

namespace brivane {

class Ac3Decoder;
class CMPEGDec;
class FrameDecodeQueue;
class PullBuffer;
class RangeCompressor;
class Resampler;

// Mode flags of preparePcm.
inline constexpr uint32_t AUDIO_DECODE = 2;        // decode to PCM
inline constexpr uint32_t AUDIO_LIVE_OPTIONS = 4;  // re-read the options at every fetch

// Where a preparation's sound lies in the movie.
struct PcmRange {
  // Time of the reader's position on the time line of the whole movie, 27 MHz
  // ticks (TimeSearch). Frames are counted and placed on the samples of that
  // time line, so the sound is the same sample for sample as in a rip from the
  // start.
  int64_t startTicks = 0;
  // The sound begins at the time of this byte position; what is read before
  // it (a lead-in: the frames heard from then on are sent ahead of it, and the
  // decoder warms up) is decoded and dropped. -1: at the reader's position.
  int64_t startBytes = -1;
  // The sound ends at the time of this byte position (the clock of the first
  // pack at or after it), not when the reading gets there; -1: with the sound.
  int64_t endBytes = -1;
  // The times the sound begins and ends at on the whole movie's time line,
  // 27 MHz ticks, when known to the caller (a time asked for lies inside a
  // pack's share of the movie); they replace startBytes and endBytes. -1:
  // none. The reading must still start early enough for the start.
  int64_t startTimeTicks = -1;
  int64_t endTimeTicks = -1;
};

class AudioExtractor : private PcmSource {
 public:
  AudioExtractor();
  ~AudioExtractor() override;
  AudioExtractor(const AudioExtractor&) = delete;
  AudioExtractor& operator=(const AudioExtractor&) = delete;

  // Binds the reader to the pair, reads from byte 0 and takes the first audio
  // stream met and its sample rate. True once ten frames in a row agree on the
  // rate; false when the file has no audio or ends first.
  bool probe(const StreamPair* pair);

  // Chooses the stream to decode. False when the ids name no audio stream.
  // The source rate is then taken from that stream (the reader's position is
  // kept).
  bool selectStream(int streamId, int subStreamId);

  // Prepares PCM output at outputRateHz from the reader's current position,
  // for the stream the options name. False when they name no audio stream or
  // AUDIO_DECODE is not in mode.
  bool preparePcm(int outputRateHz, uint32_t mode, const AudioOptions& options,
                  const PcmRange& range = PcmRange{});

  // Hands out the next `frames` stereo sample frames (kStereoFrameBytes each) at *out,
  // valid until the next fetch or stop; the caller may change them. False once
  // all the sound has been delivered (and *out is then null).
  bool fetch(int frames, const uint8_t** out);
  // Sample frames of sound in the last block fetch handed out; the rest of
  // the block is silence. Less than the block only for the last one.
  int lastBlockFrames() const { return m_lastBlockFrames; }

  // Decoding on a second thread is on by default where there is a second
  // core; it changes nothing in the sound or in position(). Takes effect at
  // the next preparePcm.
  void setDecodeAhead(bool on) { m_decodeAheadAllowed = on; }

  // Ends the current use and frees the chain and the decoders.
  void stop();

  // Facts of the first frame header parsed; false until there is one. May be
  // called from any thread.
  bool streamInfo(AudioStreamInfo* info) const;

  // Rewrites the options a running extractor uses (the stream ids excepted);
  // any thread may call it while another fetches with AUDIO_LIVE_OPTIONS.
  void publishOptions(const AudioOptions& options);

  PacketReader& reader() { return m_reader; }
  const PacketReader& reader() const { return m_reader; }
  // How far the movie has been read for the sound handed out so far: the
  // reader's position, except while the next window is already being read
  // ahead.
  int64_t position() const;
  int sourceRate() const { return m_sourceRate; }
  int streamId() const { return m_streamId; }
  int subStreamId() const { return m_subStreamId; }
  AudioKind kind() const { return m_kind; }
  bool prepared() const { return m_active; }
  // Frames the decoders could not decode since preparation (left silent).
  int damagedFrames() const;

  // Multiplies every sample by percent x 0.01, clamped to 16 bits.
  static void normalise(int16_t* samples, int count, int32_t percent);

 private:
  size_t produce(uint8_t* destination) override;
  size_t maxProduceBytes() const override;

  // The parts of a preparation: the range's marks and counters, the first
  // packet, the decoders, and the PCM chain at m_outputRate.
  void setRange(const PcmRange& range);
  void startReading(int outputRateHz);
  void startDecoders();
  void buildChain(const AudioOptions& options);
  bool readPacket();
  // Once the pack that marks the range's start or end has been read: where
  // it is on the time line, the window holding it starting at windowStartScr.
  void noteMarks(int64_t windowStartScr);
  // Drops the frames of the n just laid at dest that lie before the range's
  // start; returns the number kept, now at dest.
  int64_t keep(int16_t* dest, int64_t n);
  // Output frames of the range, -1 while its end is not known.
  int64_t rangeOutFrames() const;
  // Output sample frames made of sourceFrames source frames.
  int64_t outFramesOf(int64_t sourceFrames) const;
  // Reads the packets of the next window, feeding their frames in.
  void readWindow();
  bool isSelected(const PacketInfo& info) const;
  void feedCurrent();
  // Rate of the given stream, read from byte 0: ten agreeing frames, or the
  // last rate seen when the stream ends first (0 when it has no frame).
  int probeRate(int streamId, int subStreamId, bool takeFirstStream, bool* agreed);
  void setInfoFromFrame(const AudioFrame& frame);
  void decodeFrame(const AudioFrame& frame, int16_t* at);
  void decodeNow(const AudioFrame& frame, int16_t* at);
  // Waits for the frames being decoded ahead; the held frames may then be
  // placed, dropped or cleared.
  void settleDecoding();
  void setStream(int streamId, int subStreamId, AudioKind kind);
  void freeChain();

  PacketReader m_reader;
  AudioKind m_kind = AudioKind::Mpeg;
  int m_streamId = -1;
  int m_subStreamId = 0;
  int m_sourceRate = 0;
  int m_rateStreamId = -1;  // the stream m_sourceRate was read from
  int m_rateSubStreamId = 0;

  FrameAssembler m_assembler;
  FrameList m_frames;
  AudioTimeline m_timeline;

  mutable std::mutex m_infoLock;
  AudioStreamInfo m_info;
  bool m_infoValid = false;

  // The packet in hand: read last, fed at the start of the next window.
  const uint8_t* m_payload = nullptr;
  PacketInfo m_packet;
  bool m_havePacket = false;
  int64_t m_lastScr = 0;
  bool m_readerDone = false;   // no more packets: flushing what is held
  bool m_soundEnded = false;   // everything produced
  int64_t m_sourceFrames = 0;  // produced (kept) at the source rate since preparation
  int64_t m_totalOutFrames = 0;
  int64_t m_deliveredFrames = 0;
  int m_lastBlockFrames = 0;
  bool m_windowRead = false;  // the next window's packets are already in
  int64_t m_windowStart = 0;
  int64_t m_windowEnd = 0;
  int64_t m_heldPosition = -1;  // what position() says while reading ahead

  // The range's start and end: each watched until the reading gets to it;
  // the clock of the first pack read then gives its frame on the time line.
  struct Mark {
    int64_t bytes = -1;  // -1: none
    bool reached = false;
    bool packRead = false;
    int64_t scr = 0;
    int64_t lineFrames = -1;  // from the time line's start; -1 until known
  };
  Mark m_start, m_end;
  bool m_startSet = false;   // sound before the start is dropped
  int64_t m_maxScr = 0;      // the latest clock read: the line's time so far
  int64_t m_lineFrames = 0;  // laid on the time line, kept or not

  uint32_t m_mode = 0;
  bool m_active = false;
  int m_outputRate = 0;
  struct LiveOptions {
    std::atomic<bool> compress{false};
    std::atomic<int32_t> compressionLevel{3};
    std::atomic<bool> normalise{false};
    std::atomic<int32_t> normalisePercent{100};
  } m_options;

  std::unique_ptr<Ac3Decoder> m_ac3;
  std::unique_ptr<CMPEGDec> m_mpeg;
  // Decodes on another core while packets are read; absent on one core.
  std::unique_ptr<FrameDecodeQueue> m_decodeAhead;
  bool m_decodeAheadAllowed = true;
  // The PCM chain, each stage pulling from the one before: the sound as
  // decoded and laid on the time line at the source rate, the same at the
  // output rate (only when the rates differ), and after the range compressor,
  // which is what fetch() hands out.
  std::unique_ptr<PullBuffer> m_decodedPcm;
  std::unique_ptr<Resampler> m_resampler;
  std::unique_ptr<PullBuffer> m_resampledPcm;
  std::unique_ptr<RangeCompressor> m_compressor;
  std::unique_ptr<PullBuffer> m_deliveredPcm;
};

}  // namespace brivane
