// SPDX-License-Identifier: GPL-2.0-or-later
// The AVI OpenDML writer: header, chunks, RIFF parts and indexes.
#include "plugins/avi/AVIOutputFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plugins/avi/AviErrors.h"

namespace brivane::avi {

namespace {

// Each standard index chunk stores offsets as 32 bits from its base, so no entry's data may lie 4
// GiB or more past that base; the same bound caps files on FAT.
constexpr uint64_t kFourGiB = 1ull << 32;
constexpr uint64_t kGrowStep = 0x800000;        // files grow ahead in 8 MiB steps
constexpr size_t kWriteBufferBytes = 1u << 20;  // chunks are gathered into writes of this size
// Set in an index entry's size word for a chunk that is not a key frame; the low 31 bits keep the
// byte count.
constexpr uint32_t kNotKeyFrame = 0x80000000u;
constexpr uint32_t kSuperIndexBytes = 4120;  // data of indx, 24 + 256 * 16
constexpr uint32_t kDmlhBytes = 248;

// Appends v low byte first, matching the little-endian fields of the file.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
  put32(b, static_cast<uint32_t>(v));
  put32(b, static_cast<uint32_t>(v >> 32));
}
// Overwrites four bytes already present at `at`, low byte first; unlike get32 it does not check
// bounds, so callers pass offsets inside b.
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Returns 0 when fewer than four bytes remain at `at`, so a short audio format reads as zero
// instead of past its end.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Serialises the fields in their on-disk order; with the frame rectangle this fills the 56 bytes
// that the strh size word announces.
void putStreamHeader(std::vector<uint8_t>& b, const AviStreamHeader& h) {
  put32(b, h.type);
  put32(b, h.handler);
  put32(b, h.flags);
  put16(b, h.priority);
  put16(b, h.language);
  put32(b, h.initialFrames);
  put32(b, h.scale);
  put32(b, h.rate);
  put32(b, h.start);
  put32(b, h.length);
  put32(b, h.suggestedBufferSize);
  put32(b, h.quality);
  put32(b, h.sampleSize);
  for (int16_t v : h.frame) put16(b, static_cast<uint16_t>(v));
}

// MulDiv as the file format's fields want it: rounded, 0 for a zero divisor.
uint32_t mulDiv(uint64_t a, uint64_t b, uint64_t c) {
  // Adds half the divisor before dividing, so the result rounds to nearest. With scale 1001, rate
  // 30000: (1001 * 1000000 + 15000) / 30000 = 33367 microseconds per frame.
  return c ? static_cast<uint32_t>((a * b + c / 2) / c) : 0;
}

// Grows the file to end; false when the file system refused for want of
// space. File systems that cannot reserve space count as success.
bool reserve(int fd, uint64_t from, uint64_t end) {
  if (end <= from) return true;
  // Mode 0 both reserves the blocks and extends the file size to end, so the later ftruncate calls
  // are what remove an unused reserved tail.
  int r = ::fallocate(fd, 0, static_cast<off_t>(from), static_cast<off_t>(end - from));
  if (r == 0) return true;
  // Any errno other than these two, not only a full disk, is reported as a refusal.
  return errno == EOPNOTSUPP || errno == ENOSYS;
}

}  // namespace

VideoStreamSink::VideoStreamSink(AVIOutputFile& owner) : StreamSink(owner) {
  m_header.type = fourcc("vids");
  m_chunkId = fourcc("00dc");
}

void VideoStreamSink::setCompressed(bool compressed) {
  // Uncompressed frames use the 00db chunk id; writeChunk still treats both as stream 0 because it
  // compares only the low half of the id.
  m_chunkId = compressed ? fourcc("00dc") : fourcc("00db");
}

void VideoStreamSink::write(uint32_t flags, const void* data, uint32_t size, uint32_t frames) {
  m_owner.writeChunk(m_chunkId, flags, data, size);
  // Counts frames, not bytes; rewriteHeader and settleLengths read this count for the header's
  // frame totals.
  m_frames += frames;
}

AudioStreamSink::AudioStreamSink(AVIOutputFile& owner) : StreamSink(owner) {
  m_header.type = fourcc("auds");
  m_chunkId = fourcc("01wb");
}

void AudioStreamSink::write(uint32_t flags, const void* data, uint32_t size, uint32_t) {
  m_owner.writeChunk(m_chunkId, flags, data, size);
  // Audio is counted in bytes; settleLengths turns this into a block count.
  m_bytes += size;
}

AVIOutputFile::AVIOutputFile() = default;

AVIOutputFile::~AVIOutputFile() {
  // Reached with an open descriptor only when finalize never ran or failed, since a successful
  // finalize sets m_fd to -1 before closing.
  if (m_fd >= 0) cutAndClose();
}

void AVIOutputFile::cutAndClose() {
  // Whatever made the file unfinished, the bytes written stay readable up to
  // the last whole write; the reserved tail goes.
  try {
    // Flush errors are swallowed here; whatever it did manage to write has already raised
    // m_maxPos.
    flush();
  } catch (const AviError&) {
  }
  // m_maxPos is the highest file offset actually written, so the preallocated space past it is
  // dropped.
  if (::ftruncate(m_fd, static_cast<off_t>(m_maxPos)) != 0) {
    // Nothing more can be done: the file keeps its reserved tail.
  }
  ::close(m_fd);
  m_fd = -1;
}

void AVIOutputFile::init(const std::string& path, uint32_t width, uint32_t height, bool hasVideo,
                         bool hasAudio, bool interleaved) {
  m_path = path;
  m_width = width;
  m_height = height;
  m_hasVideo = hasVideo;
  m_hasAudio = hasAudio;
  m_interleaved = interleaved;

  // O_TRUNC discards any earlier content, so every offset this class records counts from an empty
  // file.
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_fd < 0) throw AviError("AVIOutputFile::_init - error opening file");
  struct statfs fs {};
  // Only a FAT file system sets m_fat, which makes checkSpace refuse any file reaching 4 GiB.
  if (::fstatfs(m_fd, &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC) m_fat = true;
  ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  // buildHeader may throw when the stream formats do not fit, before any byte is written.
  buildHeader();
  rawWrite(m_header.data(), m_header.size());
  // The first movi list.
  Riff first;
  first.riffPos = 0;
  first.moviPos = m_pos;
  m_riffs.push_back(first);
  std::vector<uint8_t> movi;
  put32(movi, fourcc("LIST"));
  // A placeholder movi size; writeClosing overwrites it from the first Riff record's moviSize.
  put32(movi, 0x7FFFFFFF);
  put32(movi, fourcc("movi"));
  rawWrite(movi.data(), movi.size());
  // Points at the "movi" word, which idx1 offsets in closeRiff are measured from.
  m_firstMoviFourcc = first.moviPos + 8;
  flush();
  // Everything up to m_pos already exists on disk, so reservation starts there.
  m_allocated = m_pos;
  m_initialised = true;
}

namespace {

// Opens a LIST of that kind; the answer is where its size goes.
size_t beginList(std::vector<uint8_t>& b, uint32_t kind) {
  put32(b, fourcc("LIST"));
  // The offset of the still-zero size word, which endList later fills in.
  size_t at = b.size();
  put32(b, 0);
  put32(b, kind);
  return at;
}

void endList(std::vector<uint8_t>& b, size_t at) {
  // A LIST size counts everything after its own size word, the kind word included.
  set32(b, at, static_cast<uint32_t>(b.size() - at - 4));
}

void putJunk(std::vector<uint8_t>& b, uint32_t bytes) {
  put32(b, fourcc("JUNK"));
  put32(b, bytes);
  b.resize(b.size() + bytes, 0);
}

// The movi list begins on a multiple of 2048 bytes.
void padToSector(std::vector<uint8_t>& b) {
  if (b.size() % 2048 == 0) return;
  // Makes header plus the JUNK's 8-byte head plus gap a multiple of 2048: at 1500 bytes, (1500 +
  // 8) % 2048 = 1508 gives a gap of 540 and an end at 2048. At 2040 the gap is 0 and only the
  // 8-byte JUNK head is added.
  const uint32_t gap = static_cast<uint32_t>((2048 - (b.size() + 8) % 2048) % 2048);
  const size_t at = b.size() + 8;
  putJunk(b, gap);
  // The text label is written into the start of the JUNK data only when the gap has room for it.
  if (gap > 80) {
    const char* text = "AVI OpenDML Drossel plugin release";
    std::memcpy(&b[at], text, std::strlen(text));
  }
}

}  // namespace

size_t AVIOutputFile::putStreamList(std::vector<uint8_t>& b, StreamSink& stream, size_t& strhAt,
                                    size_t& indxAt) {
  const size_t strl = beginList(b, fourcc("strl"));
  put32(b, fourcc("strh"));
  put32(b, 56);
  strhAt = b.size();
  putStreamHeader(b, stream.header());
  // From here on the suggested buffer size only counts chunks.
  stream.header().suggestedBufferSize = 0;
  const auto& f = stream.format();
  put32(b, fourcc("strf"));
  // The size word keeps the format's true length while the data is padded to an even length for
  // RIFF word alignment.
  put32(b, static_cast<uint32_t>(f.size()));
  const size_t strfAt = b.size();
  b.insert(b.end(), f.begin(), f.end());
  if (f.size() & 1) b.push_back(0);
  indxAt = b.size();
  // Holds room for the indx chunk that putSuperIndex later writes over this JUNK, with the same
  // total size of 8 + 4120 bytes.
  putJunk(b, kSuperIndexBytes);
  endList(b, strl);
  return strfAt;
}

void AVIOutputFile::buildHeader() {
  std::vector<uint8_t>& b = m_header;
  b.clear();
  put32(b, fourcc("RIFF"));
  put32(b, 0);  // patched at finalize
  put32(b, fourcc("AVI "));
  const size_t hdrl = beginList(b, fourcc("hdrl"));
  put32(b, fourcc("avih"));
  put32(b, 56);
  m_avihAt = b.size();
  // The 56 zero bytes of avih are only room here; rewriteHeader fills them.
  b.resize(b.size() + 56, 0);
  if (m_hasVideo) putStreamList(b, m_video, m_videoStrhAt, m_videoIndxAt);
  if (m_hasAudio) {
    m_audioStrfAt = putStreamList(b, m_audio, m_audioStrhAt, m_audioIndxAt);
    // Fixes the room the audio format has in the header; later rewrites copy at most this many
    // bytes.
    m_audioStrfSize = m_audio.format().size();
  }
  const size_t odml = beginList(b, fourcc("odml"));
  put32(b, fourcc("dmlh"));
  put32(b, kDmlhBytes);
  m_dmlhAt = b.size();
  // Only the first word of dmlh gets a value, the total video frames set in rewriteHeader; the
  // rest stays zero.
  b.resize(b.size() + kDmlhBytes, 0);
  endList(b, odml);
  endList(b, hdrl);
  padToSector(b);
  if (b.size() > kHeaderBufferBytes)
    throw AviError("The formats of the streams do not fit the AVI header (" +
                   std::to_string(b.size()) + " bytes, at most " +
                   std::to_string(kHeaderBufferBytes) + ")");
  // Fills the placeholders with the values known at the start; writeClosing calls it again once
  // the counts are final.
  rewriteHeader();
}

void AVIOutputFile::rewriteHeader() {
  std::vector<uint8_t> avih;
  const AviStreamHeader& v = m_video.m_header;
  // Microseconds per frame from the video scale and rate; 0 if the rate is 0.
  put32(avih, mulDiv(v.scale, 1000000, v.rate));
  put32(avih, 0);
  put32(avih, 0);
  // 0x10 is the has-index flag, and 0x100 adds the interleaved flag.
  put32(avih, m_interleaved ? 0x110 : 0x10);
  // Frames in the first RIFF only; it stays 0 until closeRiff closes the first RIFF.
  put32(avih, static_cast<uint32_t>(m_firstRiffFrames));
  put32(avih, 0);
  put32(avih, (m_hasVideo ? 1 : 0) + (m_hasAudio ? 1 : 0));
  put32(avih, v.suggestedBufferSize);
  put32(avih, m_width);
  put32(avih, m_height);
  for (int i = 0; i < 4; ++i) put32(avih, 0);
  std::copy(avih.begin(), avih.end(), m_header.begin() + static_cast<ptrdiff_t>(m_avihAt));
  if (m_hasVideo) {
    std::vector<uint8_t> strh;
    putStreamHeader(strh, m_video.m_header);
    std::copy(strh.begin(), strh.end(), m_header.begin() + static_cast<ptrdiff_t>(m_videoStrhAt));
  }
  if (m_hasAudio) {
    std::vector<uint8_t> strh;
    putStreamHeader(strh, m_audio.m_header);
    std::copy(strh.begin(), strh.end(), m_header.begin() + static_cast<ptrdiff_t>(m_audioStrhAt));
    const auto& f = m_audio.format();
    // The format keeps its size: only its values may change after the start.
    std::copy_n(f.begin(), std::min(f.size(), m_audioStrfSize),
                m_header.begin() + static_cast<ptrdiff_t>(m_audioStrfAt));
  }
  // Unlike avih, dmlh carries the video frame count over all RIFF parts.
  set32(m_header, m_dmlhAt, static_cast<uint32_t>(m_video.m_frames));
}

uint64_t AVIOutputFile::indexReserve() const {
  uint64_t chunks = 0;
  for (const StreamStats& s : m_stats) {
    if (s.maxGap == 0) continue;
    // How many entries one standard index chunk can hold for this stream when each chunk is at
    // most maxGap bytes after the previous one, bounded by the per-index entry limit.
    const uint64_t perChunk = std::min<uint64_t>(kMaxEntriesPerIndex, kFourGiB / s.maxGap);
    chunks += (s.count + perChunk - 1) / perChunk;
  }
  // 32 bytes per expected index chunk plus 16 per chunk written, plus 8. Two streams needing one
  // index chunk each over 1000 chunks give 64 + 16000 + 8 = 16072 bytes.
  return 32 * chunks + 16 * (m_stats[0].count + m_stats[1].count) + 8;
}

void AVIOutputFile::checkSpace(uint64_t neededEnd) {
  if (m_fat && neededEnd >= kFourGiB)
    throw AviError("Out of file space: Files cannot exceed 4 gigabytes on a FAT32 partition.");
  // Rounds down to a multiple of 2048, so space is reserved in 2048-byte steps: a needed end of
  // 5000 reserves up to 4096.
  const uint64_t target = neededEnd & ~uint64_t{2047};
  if (target <= m_allocated) return;
  if (!reserve(m_fd, m_allocated, target))
    throw AviError("Not enough disk space to write additional data.");
  m_allocated = target;
}

void AVIOutputFile::preallocate(uint64_t end) {
  // Returns while at least 8 MiB of reserved room lies past end, and for good after a failed
  // reservation.
  if (m_preallocStopped || end + kGrowStep <= m_allocated) return;
  // Rounds end plus 16 MiB minus one down to a multiple of 8 MiB: end 1,000,000 gives 16,777,216,
  // so the file keeps 8 to 16 MiB reserved ahead.
  const uint64_t grown = (end + 0xFFFFFF) & ~(kGrowStep - 1);
  if (!reserve(m_fd, m_allocated, grown)) {
    // Best effort only: the space check of each chunk still catches a full disk.
    m_preallocStopped = true;
    return;
  }
  m_allocated = grown;
}

void AVIOutputFile::moviWrite(const void* data, size_t size) {
  // Room is kept past the data for the indexes still to be written at the end.
  preallocate(m_reserve + m_pos + size);
  rawWrite(data, size);
}

void AVIOutputFile::rawWrite(const void* data, size_t size) {
  if (m_out.empty()) m_outStart = m_pos;
  // The buffer holds bytes that follow each other in the file: it is emptied
  // before a write that bypasses it.
  if (m_out.size() + size > kWriteBufferBytes || size >= kWriteBufferBytes / 2) flush();
  if (size >= kWriteBufferBytes / 2) {
    // Big pictures go straight to the file, without a copy.
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    uint64_t at = m_pos;
    while (left > 0) {
      ssize_t n = ::pwrite(m_fd, p, left, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      // A zero-byte write without an error is reported as ENOSPC.
      if (n <= 0) throw AviSystemError(n < 0 ? errno : ENOSPC);
      p += n;
      left -= static_cast<size_t>(n);
      at += static_cast<uint64_t>(n);
      // Raised per partial write so cutAndClose keeps every byte already on disk.
      m_maxPos = std::max(m_maxPos, at);
    }
  } else {
    if (m_out.empty()) m_outStart = m_pos;
    const auto* p = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), p, p + size);
  }
  // m_pos is the logical end, counting bytes still waiting in m_out.
  m_pos += size;
}

void AVIOutputFile::flush() {
  size_t done = 0;
  while (done < m_out.size()) {
    ssize_t n = ::pwrite(m_fd, m_out.data() + done, m_out.size() - done,
                         static_cast<off_t>(m_outStart + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // What did reach the file stays counted, so a cut keeps it.
      m_maxPos = std::max(m_maxPos, m_outStart + done);
      // The unwritten remainder stays buffered at its own file offset, so a later flush resumes
      // where this one stopped.
      m_out.erase(m_out.begin(), m_out.begin() + static_cast<ptrdiff_t>(done));
      m_outStart += done;
      throw AviSystemError(n < 0 ? errno : ENOSPC);
    }
    done += static_cast<size_t>(n);
  }
  m_maxPos = std::max(m_maxPos, m_outStart + done);
  m_out.clear();
  m_outStart = m_pos;
}

void AVIOutputFile::patch(uint64_t at, const void* data, size_t size) {
  // Buffered bytes must reach the file first, or a later flush could write them over the patched
  // range.
  flush();
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(m_fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw AviSystemError(n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
    at += static_cast<uint64_t>(n);
  }
}

void AVIOutputFile::writeChunk(uint32_t id, uint32_t flags, const void* data, uint32_t size) {
  if (m_fd < 0) throw AviError("AVIOutputFile: the file is not open");
  // RIFF chunks are padded to an even length; size itself stays odd in the chunk header and index.
  const uint64_t padded = size + (size & 1u);
  const uint64_t p = padded + 16;  // header and pad, and its standard index entry
  // A chunk that would push the current RIFF past m_riffLimit opens a new AVIX RIFF first.
  const bool newRiff = m_riffBytes + p > m_riffLimit;
  // A new RIFF starts with 24 bytes of RIFF and LIST headers before the chunk's own header.
  const uint64_t estimate = m_pos + (newRiff ? 24 : 0);
  // Ids whose low 16 bits equal those of 00dc count as video, stream 0; every other id counts as
  // audio.
  const int stream = (id & 0xFFFF) == (fourcc("00dc") & 0xFFFF) ? 0 : 1;

  StreamStats& st = m_stats[stream];
  if (!st.any) {
    st.first = estimate;
    st.any = true;
  } else {
    // The largest distance between consecutive chunks of a stream, which indexReserve uses to size
    // its index chunks.
    st.maxGap = std::max(st.maxGap, static_cast<uint32_t>(estimate - st.last));
  }
  ++st.count;
  m_reserve = indexReserve();
  // Checked before any byte of the chunk or a new RIFF is written, so a refused chunk leaves the
  // file as it was; the sum adds a fixed margin.
  checkSpace(m_reserve + size + estimate + 6166);
  st.last = estimate;
  if (newRiff) {
    closeRiff();
    startRiff();
  }

  // The position is taken after any RIFF switch, so it is the chunk header's real offset.
  const IndexEntry entry{m_pos, id, size | ((flags & kKeyFrame) ? 0u : kNotKeyFrame)};
  uint8_t head[8];
  std::memcpy(head, &id, 4);
  std::memcpy(head + 4, &size, 4);
  moviWrite(head, 8);
  m_riffBytes += p;
  AviStreamHeader& h = stream == 0 ? m_video.m_header : m_audio.m_header;
  h.suggestedBufferSize = std::max(h.suggestedBufferSize, size);
  m_index[stream].push_back(entry);
  // idx1 only covers the first RIFF: closeRiff writes it once and later chunks are left out.
  if (m_riffsClosed == 0) m_idx1.push_back(entry);
  if (size) moviWrite(data, size);
  if (size & 1) {
    const uint8_t zero = 0;
    moviWrite(&zero, 1);
  }
}

void AVIOutputFile::closeRiff() {
  Riff& r = m_riffs.back();
  // The movi size excludes the LIST word and its size word; idx1 follows the movi list and is
  // counted only in the RIFF size.
  r.moviSize = static_cast<uint32_t>(m_pos - r.moviPos - 8);
  if (m_riffsClosed == 0) {
    m_firstRiffFrames = m_video.m_frames;
    std::vector<uint8_t> idx;
    idx.reserve(8 + 16 * m_idx1.size());
    put32(idx, fourcc("idx1"));
    put32(idx, static_cast<uint32_t>(16 * m_idx1.size()));
    for (const IndexEntry& e : m_idx1) {
      put32(idx, e.id);
      put32(idx, (e.sizeAndFlag & kNotKeyFrame) ? 0 : kKeyFrame);
      // idx1 offsets count from the "movi" word of the first list. A chunk at 2060 with that word
      // at 2056 gets offset 4.
      put32(idx, static_cast<uint32_t>(e.position - m_firstMoviFourcc));
      put32(idx, e.sizeAndFlag & ~kNotKeyFrame);
    }
    moviWrite(idx.data(), idx.size());
    m_idx1.clear();
    m_idx1.shrink_to_fit();
  }
  // RIFF size patched at finalize; recorded here.
  Riff& closed = m_riffs.back();
  // Taken after idx1, so the first RIFF's size includes it; writeClosing patches this value to
  // disk.
  closed.riffSize = static_cast<uint32_t>(m_pos - closed.riffPos - 8);
  ++m_riffsClosed;
  m_riffBytes = 0;
}

void AVIOutputFile::startRiff() {
  // Counts RIFFs closed so far, so the limit applies before a new one is opened.
  if (m_riffsClosed >= kMaxRiffs)
    throw AviError("aviout: Exceeded maximum RIFF count (" + std::to_string(kMaxRiffs) + ")");
  Riff r;
  r.riffPos = m_pos;
  r.moviPos = m_pos + 12;
  m_riffs.push_back(r);
  std::vector<uint8_t> b;
  put32(b, fourcc("RIFF"));
  // Placeholder sizes; writeClosing patches both from this Riff's recorded sizes.
  put32(b, 0x7F000000);
  put32(b, fourcc("AVIX"));
  put32(b, fourcc("LIST"));
  put32(b, 0x7F000000);
  put32(b, fourcc("movi"));
  moviWrite(b.data(), b.size());
}

void AVIOutputFile::writeStandardIndexes(int stream, std::vector<SuperEntry>& super) {
  const std::vector<IndexEntry>& entries = m_index[stream];
  const uint32_t sampleSize = stream == 1 ? m_audio.m_header.sampleSize : 0;
  const uint32_t id = stream == 0 ? m_video.chunkId() : m_audio.chunkId();
  size_t i = 0;
  while (i < entries.size()) {
    const uint64_t base = entries[i].position;
    size_t j = i;
    // Every entry's data offset from the base must fit 32 bits.
    while (j < entries.size() && j - i < kMaxEntriesPerIndex &&
           entries[j].position + 8 - base < kFourGiB)
      ++j;
    const uint32_t n = static_cast<uint32_t>(j - i);
    // 8-byte chunk header, 24-byte index header, and 8 bytes per entry.
    const uint32_t bytes = 32 + 8 * n;
    // An index chunk must fit in the current RIFF like any other chunk, so it may open a new AVIX
    // RIFF.
    if (m_riffBytes + bytes > m_riffLimit) {
      closeRiff();
      startRiff();
    }
    if (super.size() >= kSuperIndexEntries)
      throw AviError("Maximum number of extended AVI indices exceeded (" +
                     std::to_string(kSuperIndexEntries) + ")\n");
    uint64_t dataBytes = 0;
    std::vector<uint8_t> b;
    b.reserve(bytes);
    put32(b, stream == 0 ? fourcc("ix00") : fourcc("ix01"));
    put32(b, 24 + 8 * n);
    put16(b, 2);
    b.push_back(0);  // sub-type
    b.push_back(1);  // AVI_INDEX_OF_CHUNKS
    put32(b, n);
    put32(b, id);
    put64(b, base);
    put32(b, 0);
    for (size_t k = i; k < j; ++k) {
      // The base is the first chunk's header; offsets point at the data. Chunks at 1000 and 5000
      // give offsets 8 and 4008.
      put32(b, static_cast<uint32_t>(entries[k].position + 8 - base));
      put32(b, entries[k].sizeAndFlag);
      dataBytes += entries[k].sizeAndFlag & ~kNotKeyFrame;
    }
    const uint32_t duration =
        stream == 0 ? n : static_cast<uint32_t>(sampleSize ? dataBytes / sampleSize : dataBytes);
    // Recorded at m_pos before the write, which is where this ix chunk begins.
    super.push_back({m_pos, bytes, duration});
    moviWrite(b.data(), b.size());
    m_riffBytes += bytes;
    i = j;
  }
}

// The lengths the stream headers carry once every chunk is written.
void AVIOutputFile::settleLengths() {
  AviStreamHeader& v = m_video.m_header;
  // Kept at least 1 even when no frame was written.
  v.length = m_video.m_frames ? static_cast<uint32_t>(m_video.m_frames) : 1;
  if (!m_hasAudio) return;
  AviStreamHeader& a = m_audio.m_header;
  const std::vector<uint8_t>& f = m_audio.format();
  // WAVEFORMATEX fields: block align at offset 12, average bytes per second at 8. With block align
  // as both scale and sample size, rate over scale is blocks per second. For 16-bit stereo at
  // 48000 Hz, 192000 / 4 = 48000, and 1,920,000 bytes give a length of 480000. A short format
  // reads as 0 and is clamped to 1.
  const uint32_t blockAlign = std::max<uint32_t>(1, get16(f, 12));
  a.scale = blockAlign;
  a.sampleSize = blockAlign;
  a.rate = get32(f, 8);
  a.length = m_audio.m_bytes ? static_cast<uint32_t>(m_audio.m_bytes / blockAlign) : 1;
}

// A stream's super index, over the room left for it in the header.
void AVIOutputFile::putSuperIndex(size_t at, uint32_t chunkId,
                                  const std::vector<SuperEntry>& entries) {
  std::vector<uint8_t> b;
  put32(b, fourcc("indx"));
  put32(b, kSuperIndexBytes);
  put16(b, 4);
  b.push_back(0);
  b.push_back(0);  // AVI_INDEX_OF_INDEXES
  put32(b, static_cast<uint32_t>(entries.size()));
  put32(b, chunkId);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  for (const SuperEntry& e : entries) {
    put64(b, e.position);
    put32(b, e.size);
    put32(b, e.duration);
  }
  // Pads with zeros to fill the whole JUNK span putStreamList reserved, 4120 bytes of data after
  // the 8-byte head, room for 256 entries.
  b.resize(8 + kSuperIndexBytes, 0);
  std::copy(b.begin(), b.end(), m_header.begin() + static_cast<ptrdiff_t>(at));
}

// Indexes, header and every size on disk; the file stays open.
void AVIOutputFile::writeClosing() {
  settleLengths();
  std::vector<SuperEntry> super[2];
  // Standard indexes are written only when the data spans more than one RIFF; otherwise idx1
  // alone, from the closeRiff below, indexes the file.
  if (m_riffsClosed > 0) {
    if (m_hasVideo) writeStandardIndexes(0, super[0]);
    if (m_hasAudio) writeStandardIndexes(1, super[1]);
  }
  // Closes the last RIFF, the first one if no other was opened, which writes idx1 in that case.
  closeRiff();
  flush();
  // Drops the preallocated tail past the last written byte.
  if (::ftruncate(m_fd, static_cast<off_t>(m_pos)) != 0) throw AviSystemError(errno);

  rewriteHeader();
  // The final closeRiff made this count at least 2 exactly when standard indexes were written
  // above, so super indexes appear only with them.
  if (m_riffsClosed > 1) {
    if (m_hasVideo) putSuperIndex(m_videoIndxAt, m_video.chunkId(), super[0]);
    if (m_hasAudio) putSuperIndex(m_audioIndxAt, m_audio.chunkId(), super[1]);
  }
  // The header goes down before the RIFF sizes, because the first Riff's size word lies inside it
  // and must win over its 0.
  patch(0, m_header.data(), m_header.size());
  for (const Riff& r : m_riffs) {
    patch(r.riffPos + 4, &r.riffSize, 4);
    patch(r.moviPos + 4, &r.moviSize, 4);
  }
}

void AVIOutputFile::finalize() {
  // Does nothing when init never succeeded or the file is already closed.
  if (!m_initialised || m_fd < 0) return;
  try {
    writeClosing();
  } catch (...) {
    // Keeps what was written and closes, then passes the error on.
    cutAndClose();
    throw;
  }
  const int fd = m_fd;
  // Cleared before close so the destructor never calls cutAndClose on a finished file, even when
  // close fails.
  m_fd = -1;
  if (::close(fd) != 0) throw AviError("AVIOutputFile::finalize() - File closing failed");
}

}  // namespace brivane::avi
