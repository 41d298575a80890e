// SPDX-License-Identifier: GPL-2.0-or-later
// Where the video decoder gets its packets: a program stream through the packet reader, or a bare
// video elementary stream cut into pseudo-packets.
#pragma once

#include <cstdint>
#include <vector>

#include "base/StreamPair.h"
#include "demux/PacketReader.h"

namespace brivane::video {

class VideoPacketSource {
 public:
  virtual ~VideoPacketSource() = default;
  virtual void bind(const StreamPair* pair) = 0;
  virtual bool setPosition(int64_t positionBytes) = 0;
  virtual int64_t position() const = 0;
  virtual int64_t length() const = 0;
  virtual void resetTimeline() = 0;
  // The next packet on the continuous time line (raw = without the mapping,
  // for backward searches that must not disturb the time line).
  virtual bool nextPacket(const uint8_t*& payload, PacketInfo& info, bool raw) = 0;
  virtual int64_t packStartBefore(int64_t positionBytes) = 0;
  virtual bool pesStartBefore(uint32_t streamId) = 0;
  // SCR of the pack in force, before the time line mapping; 0 without a system layer.
  virtual int64_t rawScr() const = 0;
  // What the time line adds to raw times at present; 0 without a system layer.
  virtual int64_t timeOffset() const = 0;
  // 1 for MPEG-2 system layer, 0 for MPEG-1.
  virtual uint32_t programStreamKind() const = 0;
};

class ProgramStreamSource : public VideoPacketSource {
 public:
  void bind(const StreamPair* pair) override { m_reader.bind(pair); }
  bool setPosition(int64_t p) override { return m_reader.setPosition(p); }
  int64_t position() const override { return m_reader.position(); }
  int64_t length() const override { return m_reader.length(); }
  void resetTimeline() override { m_reader.resetTimeline(); }
  bool nextPacket(const uint8_t*& payload, PacketInfo& info, bool raw) override {
    return raw ? m_reader.nextPacket(payload, info) : m_reader.nextPacketContinuous(payload, info);
  }
  int64_t packStartBefore(int64_t p) override { return m_reader.packStartBefore(p); }
  bool pesStartBefore(uint32_t id) override { return m_reader.pesStartBefore(id); }
  int64_t rawScr() const override { return m_reader.currentScr(); }
  int64_t timeOffset() const override { return m_reader.timeOffset(); }
  uint32_t programStreamKind() const override { return m_reader.programStreamKind(); }

 private:
  PacketReader m_reader;
};

// A video elementary stream (.m1v, .m2v) read through a module handle in
// 2048-byte pieces that pose as packets of stream 0xE0 without time stamps,
// so that positioning works as on a program stream.
class ElementaryStreamSource : public VideoPacketSource {
 public:
  static constexpr uint32_t kPieceBytes = 2048;
  static constexpr uint32_t kStreamId = 0xE0;

  void bind(const StreamPair* pair) override { m_pair = pair; }
  bool setPosition(int64_t p) override;
  int64_t position() const override;
  int64_t length() const override;
  void resetTimeline() override {}
  bool nextPacket(const uint8_t*& payload, PacketInfo& info, bool raw) override;
  int64_t packStartBefore(int64_t p) override { return p < 0 ? 0 : p - p % kPieceBytes; }
  bool pesStartBefore(uint32_t streamId) override;
  int64_t rawScr() const override { return 0; }
  int64_t timeOffset() const override { return 0; }
  // The stream kind follows the video: MPEG-2 once a sequence extension was
  // seen (the decoder tells), since there is no system layer.
  uint32_t programStreamKind() const override { return m_kind; }
  void setKind(uint32_t kind) { m_kind = kind; }

 private:
  const StreamPair* m_pair = nullptr;
  std::vector<uint8_t> m_buffer;
  uint32_t m_kind = 0;
};

}  // namespace brivane::video
