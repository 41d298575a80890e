// CVideoDecoder: the MPEG-1/2 video decoder of the open movie, handing out display-order frames, with random access, steps and range decoding.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/FrameBuffer.h"
#include "engine/FramePool.h"
#include "engine/StreamPair.h"
#include "engine/SubpictureDecoder.h"
#include "video/BitReader.h"
#include "video/IdctHost.h"
#include "video/PictureStore.h"
#include "video/VideoPacketSource.h"
#include "video/VideoSyntax.h"

namespace brivane {

// What getInfo reports: nine 32-bit words.
struct VideoInfo {
  int32_t mpeg2 = 0;  // the packet reader's system layer kind
  int32_t codedWidth = 0;
  int32_t codedHeight = 0;
  int32_t aspectRatioInformation = 0;
  int32_t progressiveFrame = 0;  // of the last picture header
  int32_t progressiveSequence = 0;
  int32_t bitRateValue = 0;  // units of 400 bit/s
  int32_t frameRateCode = 0;
  int32_t outputFrameRateCode = 0;  // 1 when the stream was recognised as film
};

struct VideoDecoderParams {
  const StreamPair* source = nullptr;  // the open video stream's pair; stays at this address
  uint8_t videoStreamId = 0xE0;
  int32_t subpictureStreamId = -1;  // -1: no subpicture stream routed
  int32_t subpictureSubStreamId = 0;
  const uint8_t* subpictureColours = nullptr;  // 16 colours of 4 bytes (ignored, Y, Cb, Cr); may be absent
  std::string programDir;
  // A bare video elementary stream instead of a program stream.
  bool elementaryStream = false;
};

struct VideoStartParams {
  int32_t idctIndex = -1;  // outside the list: benchmark and use the fastest
  uint8_t film = 0;
  int64_t rangeStart = 0;
  int64_t rangeEnd = 0;
  uint8_t rangeDecoding = 0;
  FramePool* pool = nullptr;
};

// Facts of one decoded picture, for display order and timestamps.
struct PictureInfo {
  int64_t pts27MHz = 0;  // 0 = none
  int64_t packetTime27MHz = 0;
  int32_t codingType = 0;
  int32_t progressiveFrame = 0;
  int32_t repeatFirstField = 0;
  int32_t structure = 0;
  int32_t topFieldFirst = 0;
};

namespace video {

// Sets of bits over a scoped enum: a | b, and has(set, bit).
template <typename E>
struct IsBitSet : std::false_type {};
template <typename E, typename = std::enable_if_t<IsBitSet<E>::value>>
constexpr E operator|(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}
template <typename E, typename = std::enable_if_t<IsBitSet<E>::value>>
constexpr bool has(E set, E bit) {
  using U = std::underlying_type_t<E>;
  return (static_cast<U>(set) & static_cast<U>(bit)) != 0;
}

// What findPicture looks for, and how.
enum class Search : uint32_t {
  I = 1,  // the coding types wanted (D pictures count as I)
  B = 2,
  P = 4,
  AnyType = I | B | P,
  Backward = 8,
  PairFields = 0x10,     // the two fields of a frame count as one picture, at the first
  ReadExtension = 0x20,  // read the coding extension to tell fields from frames
};
template <>
struct IsBitSet<Search> : std::true_type {};

// What decodePicture does before it decodes the picture the reader stands on.
enum class Decode : uint32_t {
  Primed = 0,        // find the next picture and decode the anchors it needs first
  PrimeBeforeI = 1,  // an I picture's previous anchor too, for the B pictures after it
  NoSearch = 2,      // no search and no priming: decode where the reader stands
  WindowRunsOn = 8,  // the bit window reads on from the last picture (sequential decoding)
};
template <>
struct IsBitSet<Decode> : std::true_type {};

// decodePicture's result.
enum class Priming { Complete = 0, MissingReference = 2 };

// Which picture decodeNext decodes.
enum class Step : uint32_t {
  Backward = 0,
  Forward = 1,
  KeyOnly = 4,  // I pictures only
  NoRetry = 8,  // stop at the first picture whose references are missing
};
template <>
struct IsBitSet<Step> : std::true_type {};

// The structure code of a frame handed out: players only ask whether it is
// progressive (bit 1); the others are interlaced.
enum class FrameStructure : int32_t {
  Interlaced = 1,
  Progressive = kStructureProgressive,
  // A top field repeated from the picture before, waiting for the next
  // picture's bottom field.
  RepeatedTop = 4,
};

}  // namespace video

// The decoder's life, and the calls each state allows:
//   created -> init (plugins loaded, first sequence header read, stores made)
//   -> start (iDCT begun, range set)
//   -> getFrame, the four steps, seekPosition, tell, any number of times
//   -> stop (output frames released, iDCT ended) -> start again for the next
//      playback or rip; a second init reads another movie.
// Inside, the calls decode as follows:
//   getFrame       range mode: decodePicture(PrimeBeforeI | NoSearch | WindowRunsOn),
//                  that is sequentially; else decodeNext(Forward)
//   stepForward    decodeNext(Forward)             stepBack     decodeNext(Backward)
//   stepKeyForward decodeNext(Forward | KeyOnly)   stepKeyBack  decodeNext(KeyOnly)
//   decodeNext     sequential: decodePicture(NoSearch); else findPicture, then
//                  decodePicture(PrimeBeforeI), retried while MissingReference
//   decodePicture  findPicture, then decodePicture(Primed) for each anchor
class CVideoDecoder : private video::VideoByteSource {
 public:
  CVideoDecoder();
  virtual ~CVideoDecoder();
  CVideoDecoder(const CVideoDecoder&) = delete;
  CVideoDecoder& operator=(const CVideoDecoder&) = delete;

  bool init(const VideoDecoderParams& params);
  bool start(const VideoStartParams& params);
  // The next frame in display order, or false (frame null) at the end of the
  // data or the range, or when the pool has no free frame.
  virtual bool getFrame(FrameBuffer*& frame);
  bool stepForward(const video::PictureStore*& picture);
  bool stepBack(const video::PictureStore*& picture);
  bool stepKeyForward(const video::PictureStore*& picture);
  bool stepKeyBack(const video::PictureStore*& picture);
  void stop();
  const VideoInfo& getInfo() const { return m_info; }
  // Byte position of the next unread video byte; safe from another thread.
  int64_t tell();
  // Makes the video byte at pos the next one to read; false when no video
  // packet covers it (then nothing is in hand).
  bool seekPosition(int64_t pos);

  // Picture search and decoding, as the operations above use them.
  // The byte reader stands on the found picture's start code; foundType is
  // its coding type.
  bool findPicture(video::Search what, int& foundType);
  bool findPicture(video::Search what) {
    int foundType = 0;
    return findPicture(what, foundType);
  }
  video::Priming decodePicture(video::Decode how);
  // False at the end of the data.
  bool decodeNext(video::Step how);

  SubpictureDecoder& subpictures() { return m_subpictures; }
  video::IdctHost& idctHost() { return m_idct; }
  double framePeriodSeconds() const { return m_framePeriod; }
  bool filmDetected() const { return m_filmDetected; }
  double displayRatio() const { return m_displayRatio; }
  const video::SequenceHeader& sequence() const { return m_syntax.sequence(); }
  bool endOfData() const { return m_endOfData; }
  // Slices abandoned because of bitstream errors since init.
  uint64_t sliceFaults() const { return m_sliceFaults; }
  // The idct used when no plugin host is wanted (tests); set before start.
  void setTransform(video::IdctFunction transform) { m_fixedTransform = transform; }

 private:
  struct Display {
    const video::PictureStore* store = nullptr;
    PictureInfo info;
  };

  // A video packet read on the time line: the reader position just after it
  // and its times, so that reading it again (a step back over it, a move
  // back for references) gives it the same times, and its presentation time
  // to at most one picture.
  struct TimedPacket {
    int64_t end = -1;
    int64_t pts27MHz = 0;
    int64_t scr27MHz = 0;
    bool ptsTaken = false;
  };
  // A subpicture packet met while a range start is prepared, kept until the
  // time line the range is played on has been set.
  struct HeldSubpicture {
    int64_t position = 0;
    int64_t rawPts27MHz = 0;
    std::vector<uint8_t> payload;
  };

  bool nextChunk(const uint8_t*& data, size_t& size) override;
  bool fetchVideoPacket();
  void rememberTimes(int64_t end, int64_t pts, int64_t scr);
  // The times a packet on the time line had (pts 0 once a picture took it);
  // false when the packet is not remembered.
  bool recallTimes(int64_t end, int64_t& pts, int64_t& scr) const;
  // The times of the packet just taken in hand (m_handEnd set), read on the
  // time line or met again.
  void takeHandTimes(const PacketInfo& info, bool onTimeline);
  void markPtsTaken();
  void routeSubpicture(int64_t position, const uint8_t* payload, const PacketInfo& info,
                       bool onTimeline);
  void routeHeldSubpictures(int64_t before, int64_t rawZero27MHz);
  bool loadPreviousPacket();
  int readByte();
  bool stepBackByte();
  int64_t bytePosition() const;
  bool moveToByte(int64_t pos);
  bool seekLocked(int64_t pos, bool newTimeline);
  void forgetHand();
  void restartWindow();
  void resyncAfterPicture();
  bool parsePictureAt(int64_t pos, bool readExtension, int& temporalReference, int& type, int& structure);

  void onPictureHeader(const video::PictureHeader& pic, bool secondField);
  // Keeps the newest anchor when the picture about to be decoded needs
  // stores of another size.
  void holdAnchorAcrossSizeChange();
  bool displayPicture(Display& d);
  bool decodeDisplayable(video::Step how, Display& d);
  bool step(video::Step how, const video::PictureStore*& picture);
  bool stepBackFrom(video::Step how, const video::PictureStore*& picture);
  void setTiming();
  void detectFilm();
  void copyPicture(const video::PictureStore& from, FrameBuffer& to, int field);  // field: -1 whole, 0 top, 1 bottom
  // How getFrame hands a picture out, by its flags: the first four fill one
  // frame with the whole picture and nothing else.
  enum class Output { Progressive, Interlaced, Film, TopFirst, BottomFirst, TopFirstRepeated, BottomFirstRepeated };
  Output outputFor(const PictureInfo& info) const;
  static bool wholeFrame(Output o) {
    return o == Output::Progressive || o == Output::Interlaced || o == Output::Film || o == Output::TopFirst;
  }
  FrameBuffer* takeFrame();

  std::unique_ptr<video::VideoPacketSource> m_source;
  const StreamPair* m_pair = nullptr;
  uint32_t m_videoId = 0xE0;
  int32_t m_subId = -1;
  int32_t m_subSubId = 0;
  const uint8_t* m_colours = nullptr;
  std::string m_programDir;
  SubpictureDecoder m_subpictures;

  std::recursive_mutex m_lock;
  std::vector<uint8_t> m_hand;
  uint32_t m_handLen = 0;
  uint32_t m_handOffset = 0;
  int64_t m_handEnd = 0;  // reader position just after the packet in hand
  int64_t m_handPts = 0;
  int64_t m_handScr = 0;
  bool m_hasHand = false;
  int64_t m_readerPos = -1;
  // Reader position after the furthest packet read on the time line since
  // it was reset: packets before it are read again without the time mapping.
  int64_t m_timelineEnd = 0;
  std::array<TimedPacket, 4> m_recent;
  size_t m_recentNext = 0;
  // While a range start is prepared the reader jumps back and forth before
  // the range's own time line exists: times are raw and subpictures wait.
  bool m_preparingRange = false;
  std::vector<HeldSubpicture> m_heldSubpictures;

  video::VideoSyntax m_syntax;
  video::IdctHost m_idct;
  video::IdctFunction m_fixedTransform = nullptr;
  bool m_idctBegun = false;

  video::PictureStore m_shown;  // the picture the last step showed
  bool m_hasShown = false;
  PictureInfo m_lastDecoded, m_lastAnchor, m_previousAnchor, m_displayed;
  bool m_lastShownAnchor = false;  // the newest anchor has been handed out (end of data flush)
  bool m_previousAnchorShown = false;  // the same, for the anchor before the newest
  // The newest anchor of a sequence whose picture size changed: the new
  // size's stores cannot hold it, yet it has not been shown.
  video::PictureStore m_heldAnchor;
  PictureInfo m_heldAnchorInfo;
  bool m_hasHeldAnchor = false;

  FramePool* m_pool = nullptr;
  FrameBuffer* m_frameA = nullptr;
  FrameBuffer* m_frameB = nullptr;
  bool m_pending = false;
  // While getFrame decodes: the frame it will hand out, where a B picture
  // shown whole is decoded directly instead of being copied there.
  bool m_directWanted = false;
  video::PlaneSet m_directPlanes;
  bool m_empty = true;

  double m_frameRate = 25.0;
  double m_framePeriod = 0.04;
  int32_t m_outputRateCode = 3;
  double m_outputPeriod = 0.04;
  bool m_film = false;
  bool m_filmDetected = false;
  int64_t m_clock = 0;
  double m_displayRatio = 1.0;

  int64_t m_lastPicturePos = 0;
  int64_t m_rangeEnd = 0;
  bool m_rangeMode = false;
  bool m_sequential = false;
  bool m_endOfData = false;
  bool m_pictureDecoded = false;
  uint64_t m_sliceFaults = 0;

  VideoInfo m_info;
};

}  // namespace brivane
