// SPDX-License-Identifier: GPL-2.0-or-later
// The bit window of the video decoder, fed chunk by chunk from a byte source (packet payloads or a
// plain buffer).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brivane::video {

// Where the bit window gets its bytes: the decoder's packet feed, or a plain
// buffer for elementary streams.
class VideoByteSource {
 public:
  virtual ~VideoByteSource() = default;
  // The next run of bytes; false when no more data exists. The bytes stay
  // valid until the next call.
  virtual bool nextChunk(const uint8_t*& data, size_t& size) = 0;
};

// A whole elementary stream held in memory, handed out in one chunk.
class MemoryByteSource : public VideoByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool nextChunk(const uint8_t*& data, size_t& size) override {
    if (m_given) return false;
    m_given = true;
    data = m_data;
    size = m_size;
    return size > 0;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  bool m_given = false;
};

// Big-endian bit reader with a 64-bit cache. When the source runs dry it
// reads an endless run of sequence_end codes (00 00 01 B7), so every parsing
// loop ends on a sequence end instead of reading past the data.
class BitReader {
 public:
  void setSource(VideoByteSource* source) { m_source = source; }

  // Forgets the cache and the chunk in hand; the next bits come from the source.
  void reset();
  // Restarts the window on the given bytes (the rest of the chunk in hand);
  // further bytes come from the source.
  void restart(const uint8_t* data, size_t size);

  // n in 1..32.
  uint32_t peek(int n) {
    if (m_count < n) refill();
    return static_cast<uint32_t>(m_cache >> (64 - n));
  }
  void skip(int n) {
    if (m_count < n) refill();
    m_cache <<= n;
    m_count -= n;
  }
  uint32_t get(int n) {
    uint32_t v = peek(n);
    m_cache <<= n;
    m_count -= n;
    return v;
  }
  bool getBit() { return get(1) != 0; }

  // Signed value of n bits in two's complement.
  int32_t getSigned(int n) {
    uint32_t v = get(n);
    return static_cast<int32_t>(v << (32 - n)) >> (32 - n);
  }

  void alignToByte() { skip(m_count & 7); }
  // Moves to the next 00 00 01 prefix (byte aligned) without consuming it.
  void nextStartCode();
  bool atStartCode() { return (m_count & 7) == 0 && peek(24) == 1; }

  // True once the source ran dry and the window reads the filler.
  bool exhausted() const { return m_exhausted; }
  // Bytes handed to the window so far minus the whole bytes still unread in
  // it: the offset of the first byte not yet (even partly) consumed, counted
  // from the last reset or restart.
  uint64_t consumedBytes() const { return m_fed - static_cast<uint64_t>(m_count >> 3); }
  // Whole bytes handed to the window and not yet consumed: those left in the
  // chunk in hand plus those in the cache (which may come from the chunk before).
  size_t unreadBytes() const { return chunkRemaining() + static_cast<size_t>(m_count >> 3); }
  // Bytes of the chunk in hand not yet moved into the cache.
  size_t chunkRemaining() const { return static_cast<size_t>(m_end - m_ptr); }

 private:
  friend class LocalBits;
  // Tops the cache up to at least 57 bits; whole 8-byte loads while the chunk lasts.
  void refill() {
    if (m_end - m_ptr >= 8) {
      uint64_t v;
      std::memcpy(&v, m_ptr, sizeof v);
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
      // Whole bytes that fit; the partial byte's bits ORed in below the
      // count are the same bits the next refill puts there.
      int bytes = (64 - m_count) >> 3;
      m_cache |= v >> m_count;
      m_ptr += bytes;
      m_count += bytes * 8;
      m_fed += static_cast<uint64_t>(bytes);
      return;
    }
    refillSlowly();
  }
  void refillSlowly();
  bool nextChunk();

  VideoByteSource* m_source = nullptr;
  uint64_t m_cache = 0;
  int m_count = 0;  // valid bits at the top of m_cache
  const uint8_t* m_chunkStart = nullptr;
  const uint8_t* m_ptr = nullptr;
  const uint8_t* m_end = nullptr;
  uint64_t m_fed = 0;
  bool m_exhausted = false;
  unsigned m_fillPhase = 0;
};

// The window of a BitReader held in locals for a tight loop, so that the
// compiler keeps it in registers; written back on leaving the scope. The
// reader must not be used directly while this lives.
class LocalBits {
 public:
  explicit LocalBits(BitReader& reader)
      : m_reader(reader), m_cache(reader.m_cache), m_count(reader.m_count) {}
  ~LocalBits() { store(); }
  LocalBits(const LocalBits&) = delete;
  LocalBits& operator=(const LocalBits&) = delete;

  // ensure(n) once (n up to 57), then show and drop up to n bits in total
  // without further checks.
  void ensure(int n) {
    if (m_count < n) {
      store();
      m_reader.refill();
      m_cache = m_reader.m_cache;
      m_count = m_reader.m_count;
    }
  }
  uint32_t show(int n) const { return static_cast<uint32_t>(m_cache >> (64 - n)); }
  void drop(int n) {
    m_cache <<= n;
    m_count -= n;
  }

 private:
  void store() {
    m_reader.m_cache = m_cache;
    m_reader.m_count = m_count;
  }
  BitReader& m_reader;
  uint64_t m_cache;
  int m_count;
};

}  // namespace brivane::video
