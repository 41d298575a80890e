// SPDX-License-Identifier: GPL-2.0-or-later
// The frame buffer: one picture in one of the program's pixel formats.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace brivane {

class FramePool;

// Format codes. Every plane's pitch equals its width and planes follow each
// other without gaps; w and h are the picture width and height, "w/2" and
// "h/2" round down.
enum FrameFormat : int32_t {
  kFormatNone = 0,
  // 32-bit pixels, bytes blue, green, red, 0. Rows bottom-up: the first
  // picture row is the last row of the buffer. w*h*4 bytes, line value 4w.
  kFormatRgb32 = 1,
  // Packed 4:2:2, bytes Y0 Cb Y1 Cr per pixel pair, rows top-down.
  // w*h*2 bytes, line value 2w.
  kFormatYuy2 = 4,
  // Planar 4:2:0: Y (w x h), then Cr, then Cb, each (w/2) x (h/2).
  // w*h + 2*(w/2)*(h/2) bytes (622080 for 720x576), line value 2w.
  // The decoder's output format.
  kFormat420 = 8,
  // Planar 4:2:2: Y (w x h), then Cr, then Cb, each (w/2) x h. Line value w.
  kFormat422 = 512,
  // Planar 4:4:4: Y, Cr, Cb, each w x h. Line value w.
  kFormat444 = 1024,
  // Planar 4:4:4 with alpha: Y, Cr, Cb, alpha, each w x h. Line value w.
  kFormat444Alpha = 2048,
  // Planar 4:2:0 with alpha: Y (w x h), Cr and Cb ((w/2) x (h/2)), alpha
  // (w x h). 1036800 bytes for 720x576. Line value 2w. Carries a subpicture.
  kFormat420Alpha = 4096,
};

// Picture structure codes set by the decoder. Bit 1 means a progressive frame;
// anything else (1, 4, ...) is interlaced.
inline constexpr int32_t kStructureProgressive = 2;
inline bool isProgressive(int32_t structure) { return (structure & 2) != 0; }

// Where a frame's planes are. alpha is set for formats 2048 and 4096 only.
// For formats 1 and 4 only y is set (the packed pixels) and chroma sizes are 0.
struct PlaneDescription {
  uint8_t* y = nullptr;
  uint8_t* alpha = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* cb = nullptr;
  uint8_t* cr = nullptr;
  int32_t chromaWidth = 0;
  int32_t chromaHeight = 0;
};

class FrameBuffer {
 public:
  // owner: the pool the frame returns to when its last reference is released;
  // nullptr for a frame its creator owns outright.
  explicit FrameBuffer(FramePool* owner = nullptr);
  ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Bytes a picture of that size and format needs; 0 for an unknown format
  // or a size that is not positive.
  static size_t bufferSize(int32_t width, int32_t height, int32_t format);
  static int32_t lineValue(int32_t width, int32_t format);

  // Gives the frame a size and format. The buffer only grows: it is kept when
  // the new picture fits, otherwise replaced by a new one of bufferSize + 32
  // bytes, 16-byte aligned. Pixel contents are not preserved across a
  // reallocation. Returns false (capacity 0, size 0x0) when the format is
  // unknown or the allocation fails.
  bool setFormat(int32_t width, int32_t height, int32_t format,
                 int32_t structure = kStructureProgressive);

  PlaneDescription planes() const;
  // Fills the picture's bytes with 0.
  void clear();

  // Reference counting; thread-safe. A pool's take() adds the first
  // reference. release() does nothing when the count is already 0; when it
  // drops from 1 to 0 the frame goes back to its pool (if it has one).
  void addRef();
  void release();
  int32_t refCount() const { return m_refCount.load(); }

  uint8_t* data() { return m_data; }
  const uint8_t* data() const { return m_data; }
  size_t capacity() const { return m_capacity; }
  size_t sizeBytes() const { return bufferSize(m_width, m_height, m_format); }
  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  int32_t format() const { return m_format; }
  int32_t lineValue() const { return lineValue(m_width, m_format); }
  int32_t bitsPerPixel() const { return m_format == kFormatRgb32 ? 32 : 0; }
  FramePool* owner() const { return m_owner; }

  // Scratch frames the converter and the overlay work in; created empty on
  // first use and grown on demand, so steady playback allocates nothing.
  enum Scratch { kScratch422 = 0, kScratch444 = 1, kScratch420 = 2 };
  FrameBuffer& scratch(Scratch which);

  // Presentation time, 27 MHz ticks.
  int64_t pts27MHz = 0;
  // Display duration, 0.1 ms units (set by the decoder).
  int32_t durationTenthMs = 0;
  // Picture structure code (kStructureProgressive or an interlaced code).
  int32_t structure = kStructureProgressive;

 private:
  FramePool* m_owner;
  uint8_t* m_data = nullptr;
  size_t m_capacity = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_format = kFormatNone;
  std::atomic<int32_t> m_refCount{0};
  std::unique_ptr<FrameBuffer> m_scratch[3];
};

// Clamps i to 0..255: the converter's clip table, valid for -384..639.
uint8_t clipSample(int32_t i);

}  // namespace brivane
