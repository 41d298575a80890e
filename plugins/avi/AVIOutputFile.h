// SPDX-License-Identifier: GPL-2.0-or-later
// AVIOutputFile: one AVI file with a video stream and at most one audio
// stream, in RIFF parts of at most 0x7F000000 bytes: "AVI " with the legacy
// idx1 index, then as many "AVIX" parts as needed, found through each
// stream's super index (indx) and its standard indexes (ix00, ix01).
//
//   AVIOutputFile out;
//   out.video().setHeader(...); out.video().setFormat(bitmapInfo);
//   out.audio().setHeader(...); out.audio().setFormat(waveFormat);
//   out.init(path, width, height, true, true);        // header on disk
//   out.video().write(kKeyFrame, data, size, 1);       // chunk by chunk
//   out.audio().write(kKeyFrame, pcm, bytes, frames);
//   out.finalize();                                     // indexes, sizes
// Failures raise AviError; destroying an unfinished file cuts it to what was
// written and closes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::avi {

class AVIOutputFile;

constexpr uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME

constexpr uint32_t fourcc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// The 56 bytes of a stream header (strh).
struct AviStreamHeader {
  uint32_t type = 0;  // "vids" or "auds"
  uint32_t handler = 0;
  uint32_t flags = 0;
  uint16_t priority = 0;
  uint16_t language = 0;
  uint32_t initialFrames = 0;
  uint32_t scale = 1;
  uint32_t rate = 1;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t quality = 0;
  uint32_t sampleSize = 0;
  int16_t frame[4] = {0, 0, 0, 0};
};

class StreamSink {
 public:
  virtual ~StreamSink() = default;
  AviStreamHeader& header() { return m_header; }
  const std::vector<uint8_t>& format() const { return m_format; }
  // The strf data (BITMAPINFOHEADER or WAVEFORMATEX with what follows it).
  void setFormat(std::vector<uint8_t> bytes) { m_format = std::move(bytes); }
  uint32_t chunkId() const { return m_chunkId; }
  void setChunkId(uint32_t id) { m_chunkId = id; }

 protected:
  explicit StreamSink(AVIOutputFile& owner) : m_owner(owner) {}
  AVIOutputFile& m_owner;
  AviStreamHeader m_header;
  std::vector<uint8_t> m_format;
  uint32_t m_chunkId = 0;
};

class VideoStreamSink : public StreamSink {
 public:
  explicit VideoStreamSink(AVIOutputFile& owner);
  // flags kKeyFrame or 0; frames: how many picture periods the chunk covers.
  void write(uint32_t flags, const void* data, uint32_t size, uint32_t frames);
  uint64_t frameCount() const { return m_frames; }
  // "00dc" for compressed pictures, "00db" for uncompressed ones.
  void setCompressed(bool compressed);

 private:
  friend class AVIOutputFile;
  uint64_t m_frames = 0;
};

class AudioStreamSink : public StreamSink {
 public:
  explicit AudioStreamSink(AVIOutputFile& owner);
  void write(uint32_t flags, const void* data, uint32_t size, uint32_t samples);
  uint64_t byteCount() const { return m_bytes; }

 private:
  friend class AVIOutputFile;
  uint64_t m_bytes = 0;
};

class AVIOutputFile {
 public:
  static constexpr uint64_t kRiffLimit = 0x7F000000;
  static constexpr int kMaxRiffs = 64;
  static constexpr uint32_t kHeaderBufferBytes = 65536;
  static constexpr uint32_t kMaxEntriesPerIndex = 3072;
  static constexpr int kSuperIndexEntries = 256;

  AVIOutputFile();
  ~AVIOutputFile();
  AVIOutputFile(const AVIOutputFile&) = delete;
  AVIOutputFile& operator=(const AVIOutputFile&) = delete;

  VideoStreamSink& video() { return m_video; }
  AudioStreamSink& audio() { return m_audio; }

  // Creates the file (replacing one of that name) and writes everything in
  // front of the first chunk. Raises AviError when the file cannot be created.
  void init(const std::string& path, uint32_t width, uint32_t height, bool hasVideo, bool hasAudio,
            bool interleaved = true);
  // Writes the indexes and patches every size; the file is closed. Nothing
  // happens before init. Raises AviError on failure (the file is then cut to
  // what was written and closed).
  void finalize();
  bool isOpen() const { return m_fd >= 0; }

  // Bytes in the file so far.
  uint64_t position() const { return m_pos; }
  int riffCount() const { return m_riffsClosed + (m_fd >= 0 ? 1 : 0); }

  // Lowers the size at which a RIFF part ends, so small files cross it.
  void setRiffLimitForTesting(uint64_t bytes) { m_riffLimit = bytes; }
  // Treats the volume as FAT (files below 4 GiB), whatever it is.
  void setFatForTesting(bool fat) { m_fat = fat; }

 private:
  friend class VideoStreamSink;
  friend class AudioStreamSink;

  struct IndexEntry {
    uint64_t position;  // of the chunk header, absolute
    uint32_t id;
    uint32_t sizeAndFlag;  // bit 31: not a key frame
  };
  struct Riff {
    uint64_t riffPos = 0;
    uint64_t moviPos = 0;
    uint32_t riffSize = 0;
    uint32_t moviSize = 0;
  };
  struct StreamStats {
    uint64_t first = 0, last = 0;
    uint32_t maxGap = 0;
    uint64_t count = 0;
    bool any = false;
  };
  struct SuperEntry {
    uint64_t position;
    uint32_t size;
    uint32_t duration;
  };

  void writeChunk(uint32_t id, uint32_t flags, const void* data, uint32_t size);
  uint64_t indexReserve() const;
  void checkSpace(uint64_t neededEnd);
  void preallocate(uint64_t end);
  // Writes inside the movi area, growing the file ahead of it.
  void moviWrite(const void* data, size_t size);
  void rawWrite(const void* data, size_t size);
  void flush();
  void patch(uint64_t at, const void* data, size_t size);
  void closeRiff();
  void startRiff();
  void writeStandardIndexes(int stream, std::vector<SuperEntry>& super);
  void buildHeader();
  // One stream's strl list: its header, its format and room for its super
  // index. The answer is where the format's bytes begin.
  size_t putStreamList(std::vector<uint8_t>& b, StreamSink& stream, size_t& strhAt, size_t& indxAt);
  void rewriteHeader();
  void settleLengths();
  void putSuperIndex(size_t at, uint32_t chunkId, const std::vector<SuperEntry>& entries);
  void writeClosing();
  void cutAndClose();

  VideoStreamSink m_video{*this};
  AudioStreamSink m_audio{*this};
  bool m_hasVideo = false, m_hasAudio = false;
  uint32_t m_width = 0, m_height = 0;
  bool m_interleaved = true;

  int m_fd = -1;
  std::string m_path;
  uint64_t m_pos = 0;
  uint64_t m_maxPos = 0;
  std::vector<uint8_t> m_out;  // written bytes not yet handed to the file
  uint64_t m_outStart = 0;     // file position of m_out[0]

  std::vector<uint8_t> m_header;  // everything in front of the first movi list
  size_t m_avihAt = 0, m_videoStrhAt = 0, m_audioStrhAt = 0, m_audioStrfAt = 0;
  size_t m_audioStrfSize = 0;
  size_t m_videoIndxAt = 0, m_audioIndxAt = 0, m_dmlhAt = 0;

  std::vector<Riff> m_riffs;  // closed ones, then the open one last
  int m_riffsClosed = 0;
  uint64_t m_riffBytes = 0;
  uint64_t m_riffLimit = kRiffLimit;
  uint64_t m_firstMoviFourcc = 0;

  std::vector<IndexEntry> m_idx1;
  std::vector<IndexEntry> m_index[2];
  StreamStats m_stats[2];
  uint64_t m_reserve = 0;
  uint64_t m_firstRiffFrames = 0;

  uint64_t m_allocated = 0;
  bool m_preallocStopped = false;
  bool m_fat = false;
  bool m_initialised = false;
};

}  // namespace brivane::avi
