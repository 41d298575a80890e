// SPDX-License-Identifier: GPL-2.0-or-later
// The video decoder's byte cursor: video packets on the movie's time line, read forward and
// backward byte by byte, and fed to the bit window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "picture/SubpictureDecoder.h"
#include "video/BitReader.h"
#include "video/VideoPacketSource.h"

namespace brivane::video {

// Where the packets come from and which of them matter.
struct CursorStreams {
  uint32_t videoId = 0xE0;
  int32_t subpictureId = -1;  // -1: no subpicture stream routed
  int32_t subpictureSubId = 0;
};

// Holds one video packet in hand and a byte offset in it. Subpicture packets
// met on the way go to the subpicture decoder. Everything runs on the
// decoding thread, except tell().
class VideoByteCursor : public VideoByteSource {
 public:
  // window: the bit window this cursor feeds and restarts; subpictures: where
  // routed subpicture packets go. Both outlive the cursor.
  VideoByteCursor(BitReader& window, SubpictureDecoder& subpictures);

  // Reads pair's stream through source from now on; nothing is in hand.
  void open(std::unique_ptr<VideoPacketSource> source, const StreamPair* pair,
            const CursorStreams& streams);
  VideoPacketSource* source() { return m_source.get(); }

  // The next byte, or -1 when the data ends (end of data is then set).
  int readByte() {
    uint32_t at = m_handOffset.load(std::memory_order_relaxed);
    if (!m_hasHand || at >= m_handLen) {
      if (!fetchVideoPacket()) {
        m_endOfData = true;
        return -1;
      }
      at = 0;
    }
    m_handOffset.store(at + 1, std::memory_order_relaxed);
    return m_hand[at];
  }
  // Steps back over one byte and returns it, or -1 before the first video byte.
  int readByteBackward();

  enum class Scan { Found, DataEnded, LimitReached };
  // Reads on, across packets, to just past the next 00 00 01, reading at most
  // maxBytes bytes. DataEnded sets end of data.
  Scan skipPastStartCode(int64_t maxBytes = INT64_MAX);
  // Steps back, across packets, to the first byte of the nearest start code
  // 00 00 01 code that lies wholly before the cursor; false when the video
  // data before the cursor holds none.
  bool stepBackToStartCode(uint8_t code);
  // Byte position of the next byte readByte gives.
  int64_t bytePosition() const;
  // Byte position of the next unread video byte; safe from another thread.
  int64_t tell();
  // Makes pos the next byte to read, moving within the packet in hand when it
  // can (the bit window is left as it is), else seeking.
  bool moveToByte(int64_t pos);
  // Reads from the pack before pos again and takes the video packet holding pos
  // in hand; false when none does (then nothing is in hand). newTimeline
  // restarts the time line there (a user's seek); otherwise the packets keep
  // the times they had (moves back for references), and the first video byte
  // after pos is taken when pos lies outside video data.
  bool seek(int64_t pos, bool newTimeline);
  void forgetHand();

  // The bit window takes the rest of the packet in hand (nothing in hand:
  // it starts empty).
  void restartWindow();
  // Moves the cursor back over the bytes the window has read ahead, so that
  // the next search starts right after the picture decoded.
  void resyncAfterPicture();
  // Byte position of the window's next unread byte, when it read on from the
  // packet in hand.
  int64_t windowPosition() const;

  // The time stamp and packet time of the picture whose header the window
  // has just read: those of the packet in hand if the picture starts in it,
  // and only for the first picture that does; else false.
  bool takePictureTimes(int64_t& pts27MHz, int64_t& packetTime27MHz);
  // The packet in hand gives its time stamp to no picture.
  void dropHandPts() { m_handPts = 0; }

  // While a range start is prepared the reader jumps back and forth before
  // the range's own time line exists: times are raw and subpictures wait.
  void beginRangePreparation();
  // Seeks to the range's first picture at first on a new time line, and
  // hands the subpictures met on the way to the subpicture decoder.
  void endRangePreparation(int64_t first);

  bool endOfData() const { return m_endOfData; }
  void setEndOfData(bool ended) { m_endOfData = ended; }

 private:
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
  bool loadPreviousPacket();
  void takeInHand(const uint8_t* payload, uint32_t length, int64_t end, uint32_t offset);
  void rememberTimes(int64_t end, int64_t pts, int64_t scr);
  // The times a packet on the time line had (pts 0 once a picture took it);
  // false when the packet is not remembered.
  bool recallTimes(int64_t end, int64_t& pts, int64_t& scr) const;
  // The times of the packet just taken in hand (m_handEnd set), read on the
  // time line or met again.
  void takeHandTimes(const PacketInfo& info, bool onTimeline);
  void markPtsTaken();
  bool isSubpicture(const PacketInfo& info) const;
  void routeSubpicture(int64_t position, const uint8_t* payload, const PacketInfo& info,
                       bool onTimeline);
  void routeHeldSubpictures(int64_t before, int64_t rawZero27MHz);

  BitReader& m_window;
  SubpictureDecoder& m_subpictures;
  std::unique_ptr<VideoPacketSource> m_source;
  CursorStreams m_streams;

  // Covers the packet in hand and the reader position, which tell() reads
  // from another thread. The offset in the packet moves with every byte
  // read, without the lock: it is published on its own.
  std::recursive_mutex m_lock;
  std::vector<uint8_t> m_hand;
  uint32_t m_handLen = 0;
  std::atomic<uint32_t> m_handOffset = 0;
  int64_t m_handEnd = 0;  // reader position just after the packet in hand
  bool m_hasHand = false;
  int64_t m_readerPos = -1;

  int64_t m_handPts = 0;
  int64_t m_handScr = 0;
  // Reader position after the furthest packet read on the time line since
  // it was reset: packets before it are read again without the time mapping.
  int64_t m_timelineEnd = 0;
  std::array<TimedPacket, 4> m_recent;
  size_t m_recentNext = 0;
  bool m_preparingRange = false;
  std::vector<HeldSubpicture> m_heldSubpictures;
  bool m_endOfData = false;
};

}  // namespace brivane::video
