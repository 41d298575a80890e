// SPDX-License-Identifier: GPL-2.0-or-later
// Frame buffers: sizes per format, aligned growing buffers, reference counts.
#include "picture/FrameBuffer.h"

#include <cstring>
#include <new>

#include "picture/FramePool.h"

namespace brivane {

namespace {

constexpr std::align_val_t kAlignment{16};
// Slack past the picture so that vector code may read a little beyond a
// plane's last byte.
constexpr size_t kSlackBytes = 32;

}  // namespace

uint8_t clipSample(int32_t i) { return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i)); }

FrameBuffer::FrameBuffer(FramePool* owner) : m_owner(owner) {}

FrameBuffer::~FrameBuffer() {
  // Must be freed with the same alignment value used for the allocation.
  if (m_data) ::operator delete(m_data, kAlignment);
}

size_t FrameBuffer::bufferSize(int32_t width, int32_t height, int32_t format) {
  // A zero return is what setFormat treats as a rejected format or size.
  if (width <= 0 || height <= 0) return 0;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t cw = w / 2, ch = h / 2;
  switch (format) {
    case kFormatRgb32:
      return w * h * 4;
    case kFormatYuy2:
      return w * h * 2;
    // For odd sizes the plain sum of the planes, so that the Y plane always fits.
    case kFormat420:
      // For 720x576: 414720 + 2 × 360 × 288 = 622080.
      return w * h + 2 * cw * ch;
    case kFormat422:
      return w * h + 2 * cw * h;
    case kFormat444:
      return w * h * 3;
    case kFormat444Alpha:
      return w * h * 4;
    case kFormat420Alpha:
      // Y and alpha are both w × h. For 720x576: 829440 + 207360 = 1036800.
      return 2 * w * h + 2 * cw * ch;
    default:
      return 0;
  }
}

int32_t FrameBuffer::lineValue(int32_t width, int32_t format) {
  switch (format) {
    case kFormatRgb32:
      return 4 * width;
    case kFormatYuy2:
    case kFormat420:
    case kFormat420Alpha:
      return 2 * width;
    case kFormat422:
    case kFormat444:
    case kFormat444Alpha:
      return width;
    default:
      return 0;
  }
}

bool FrameBuffer::setFormat(int32_t width, int32_t height, int32_t format, int32_t structureCode) {
  // The structure code is stored even when the call fails.
  structure = structureCode;
  const size_t need = bufferSize(width, height, format);
  if (need == 0) {
    m_width = m_height = 0;
    m_format = kFormatNone;
    return false;
  }
  // The buffer is kept whenever need fits in the existing capacity, which includes the slack
  // bytes.
  if (need > m_capacity || m_data == nullptr) {
    if (m_data) ::operator delete(m_data, kAlignment);
    // The nothrow form returns nullptr on failure rather than throwing.
    m_data = static_cast<uint8_t*>(::operator new(need + kSlackBytes, kAlignment, std::nothrow));
    if (!m_data) {
      m_capacity = 0;
      m_width = m_height = 0;
      m_format = kFormatNone;
      return false;
    }
    m_capacity = need + kSlackBytes;
  }
  m_width = width;
  m_height = height;
  m_format = format;
  return true;
}

PlaneDescription FrameBuffer::planes() const {
  PlaneDescription p;
  // With no buffer or no format, every pointer stays nullptr and every size 0.
  if (!m_data || m_format == kFormatNone) return p;
  const size_t w = static_cast<size_t>(m_width), h = static_cast<size_t>(m_height);
  p.y = m_data;
  p.width = m_width;
  p.height = m_height;
  switch (m_format) {
    case kFormat420:
    case kFormat420Alpha:
      p.chromaWidth = m_width / 2;
      p.chromaHeight = m_height / 2;
      break;
    case kFormat422:
      p.chromaWidth = m_width / 2;
      p.chromaHeight = m_height;
      break;
    case kFormat444:
    case kFormat444Alpha:
      p.chromaWidth = m_width;
      p.chromaHeight = m_height;
      break;
    default:
      return p;  // packed formats: one plane
  }
  const size_t chromaBytes =
      static_cast<size_t>(p.chromaWidth) * static_cast<size_t>(p.chromaHeight);
  // Cr precedes Cb in memory.
  p.cr = m_data + w * h;
  p.cb = p.cr + chromaBytes;
  if (m_format == kFormat444Alpha || m_format == kFormat420Alpha) p.alpha = p.cb + chromaBytes;
  return p;
}

void FrameBuffer::clear() {
  // Only the picture's bytes are cleared, not the slack.
  if (m_data) std::memset(m_data, 0, sizeBytes());
}

void FrameBuffer::addRef() { m_refCount.fetch_add(1); }

void FrameBuffer::release() {
  // The loop decrements only while the count is positive. A failed compare_exchange_weak reloads
  // count, so afterwards count is the value this call decremented from. Only the call that takes
  // it from 1 to 0 returns the frame to its pool.
  int32_t count = m_refCount.load();
  while (count > 0 && !m_refCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 1 && m_owner) m_owner->giveBack(this);
}

FrameBuffer& FrameBuffer::scratch(Scratch which) {
  auto& slot = m_scratch[which];
  // Scratch frames have no owner, so release() never hands them to a pool.
  if (!slot) slot = std::make_unique<FrameBuffer>();
  return *slot;
}

}  // namespace brivane
