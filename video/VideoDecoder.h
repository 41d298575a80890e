// SPDX-License-Identifier: GPL-2.0-or-later
// CVideoDecoder: the MPEG-1/2 video decoder of the open movie: random access, display order, steps
// and range decoding over the syntax decoder.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "base/StreamPair.h"
#include "picture/FrameBuffer.h"
#include "picture/FramePool.h"
#include "picture/SubpictureDecoder.h"
#include "video/BitSet.h"
#include "video/FrameOutput.h"
#include "video/IdctHost.h"
#include "video/PictureSearch.h"
#include "video/PictureStore.h"
#include "video/VideoByteCursor.h"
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
  const uint8_t* subpictureColours =
      nullptr;  // 16 colours of 4 bytes (ignored, Y, Cb, Cr); may be absent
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

namespace video {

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
// Sequential decoding (decodeNext without search or priming) begins with the
// first forward decodeNext after start or a backward step, and ends with
// every backward step and key step.
// The parts: the byte cursor (packets and bytes, VideoByteCursor), the
// picture search (PictureSearch), the syntax decoder (VideoSyntax) and the
// frame output (FrameOutput); this class keeps the references and the
// display order.
class CVideoDecoder {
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
  // A copy, because the playback thread updates the facts while the window
  // reads them.
  VideoInfo getInfo() const;
  // Byte position of the next unread video byte; safe from another thread.
  int64_t tell() { return m_cursor.tell(); }
  // Makes the video byte at pos the next one to read; false when no video
  // packet covers it (then nothing is in hand). The reference pictures are
  // dropped: the next picture shown is decoded from there.
  bool seekPosition(int64_t pos);

  // Picture search and decoding, as the operations above use them.
  // The byte reader stands on the found picture's start code; foundType is
  // its coding type.
  bool findPicture(video::Search what, int& foundType) {
    return video::findPicture(m_cursor, what, foundType);
  }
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
  // Whether the frames given out since start() follow the stream's time
  // stamps yet (before the first stamped picture they count from 0).
  bool frameTimesStamped() const { return m_output.clockStamped(); }
  // The stream's own time of a frame time given out lately: frame times are
  // on a line that starts where the reading last started. 27 MHz ticks.
  int64_t streamTime(int64_t frameTime27MHz) {
    return frameTime27MHz - (m_cursor.source() ? m_cursor.source()->timeOffset() : 0);
  }
  bool filmDetected() const { return m_filmDetected; }
  double displayRatio() const { return m_displayRatio; }
  const video::SequenceHeader& sequence() const { return m_syntax.sequence(); }
  bool endOfData() const { return m_cursor.endOfData(); }
  // Slices abandoned because of bitstream errors since init.
  uint64_t sliceFaults() const { return m_sliceFaults; }
  // The idct used when no plugin host is wanted (tests); set before start.
  void setTransform(video::IdctFunction transform) { m_fixedTransform = transform; }

 private:
  using Display = video::DisplayedPicture;

  // The first sequence header and the headers up to the first picture.
  bool readFirstSequence();
  void describeStream();
  bool beginTransform(int32_t idctIndex);
  // Decodes what precedes the range's first picture, with its references,
  // and sets the range's time line.
  void prepareRange(int64_t rangeStart);
  // The anchors a picture of this type at pos needs, decoded.
  video::Priming primeReferences(int type, int64_t pos, video::Decode how);
  void onPictureHeader(const video::PictureHeader& pic, bool secondField);
  // Keeps the newest anchor when the picture about to be decoded needs
  // stores of another size.
  void holdAnchorAcrossSizeChange();
  bool displayPicture(Display& d);
  // The newest anchor, which the end of the data still owes; false when
  // it was shown.
  bool flushLastAnchor(Display& d);
  bool decodeDisplayable(video::Step how, Display& d);
  bool decodeInRange(Display& d);
  bool step(video::Step how, const video::PictureStore*& picture);
  bool stepBackFrom(video::Step how, const video::PictureStore*& picture);
  void setTiming();
  void detectFilm();
  bool moveToByte(int64_t pos) { return m_cursor.moveToByte(pos); }
  int64_t bytePosition() const { return m_cursor.bytePosition(); }

  std::string m_programDir;
  int32_t m_subId = -1;
  const uint8_t* m_colours = nullptr;
  SubpictureDecoder m_subpictures;

  video::VideoSyntax m_syntax;
  video::VideoByteCursor m_cursor{m_syntax.bits(), m_subpictures};
  video::IdctHost m_idct;
  video::IdctFunction m_fixedTransform = nullptr;
  bool m_idctBegun = false;

  video::PictureStore m_shown;  // the picture the last step showed
  bool m_hasShown = false;
  PictureInfo m_lastDecoded, m_lastAnchor, m_previousAnchor;
  bool m_lastShownAnchor = false;      // the newest anchor has been handed out (end of data flush)
  bool m_previousAnchorShown = false;  // the same, for the anchor before the newest
  // The newest anchor of a sequence whose picture size changed: the new
  // size's stores cannot hold it, yet it has not been shown.
  video::PictureStore m_heldAnchor;
  PictureInfo m_heldAnchorInfo;
  bool m_hasHeldAnchor = false;

  video::FrameOutput m_output;

  double m_framePeriod = 0.04;
  bool m_filmDetected = false;
  double m_displayRatio = 1.0;

  int64_t m_lastPicturePos = 0;
  int64_t m_rangeEnd = 0;
  bool m_rangeMode = false;
  bool m_sequential = false;
  bool m_pictureDecoded = false;
  uint64_t m_sliceFaults = 0;
  // Anchors being primed, nested, and the position of the picture the
  // innermost priming is for.
  int m_primingDepth = 0;
  int64_t m_primeLimit = 0;

  mutable std::mutex m_infoLock;  // guards m_info against readers on other threads
  VideoInfo m_info;
};

}  // namespace brivane
