// SPDX-License-Identifier: GPL-2.0-or-later
// Cuts the payload of an audio stream's packets into whole frames.
#include "audio/FrameAssembler.h"

#include <algorithm>
#include <cstring>

namespace brivane {

void FrameAssembler::reset() {
  m_syncState = 0;
  m_frameSize = 0;
  m_missing = 0;
  m_inProgress = false;
  m_pendingHasStamp = false;
  m_pendingStamp = 0;
}

int FrameAssembler::frameSamples(AudioKind kind, const uint8_t* frame) {
  if (kind == AudioKind::Ac3) return kAc3FrameSamples;
  return ((frame[1] >> 1) & 3) == 3 ? 384 : kMpegFrameSamples;
}

void FrameAssembler::finishFrame(FrameList& out) {
  AudioFrame f;
  f.bytes = std::make_unique<uint8_t[]>(m_frameSize + kPaddingBytes);
  std::memcpy(f.bytes.get(), m_frame, m_frameSize);
  std::memset(f.bytes.get() + m_frameSize, 0, kPaddingBytes);
  f.sizeBytes = m_frameSize;
  f.hasStamp = m_frameHasStamp;
  f.stamp27MHz = m_frameStamp;
  f.samples = frameSamples(m_kind, m_frame);
  out.push_back(std::move(f));
  m_inProgress = false;
}

void FrameAssembler::feed(const uint8_t* payload, int length, int64_t pts27MHz, FrameList& out) {
  int pos = 0;
  bool headerCompleted = false;
  const uint8_t firstByte = m_kind == AudioKind::Ac3 ? 0x0B : 0xFF;
  while (pos < length) {
    if (m_inProgress) {
      pos += fillFrame(payload + pos, length - pos);
      if (m_missing > 0) return;
      finishFrame(out);
      continue;
    }
    const uint8_t b = payload[pos++];
    if (m_syncState == 0) {
      if (b != firstByte) continue;
      // The stamp goes to the frame whose header starts here, but the packet
      // keeps it until that header is complete: after a seek the payload
      // begins with the tail of a cut frame, and a stray start byte in it
      // must not take the stamp from the first real frame.
      m_pendingHasStamp = !headerCompleted && pts27MHz != 0;
      m_pendingStamp = pts27MHz;
      m_frame[0] = b;
      m_syncState = 1;
      continue;
    }
    if (m_kind == AudioKind::Ac3 ? takeAc3HeaderByte(b) : takeMpegHeaderByte(b))
      headerCompleted = true;
  }
}

int FrameAssembler::fillFrame(const uint8_t* bytes, int available) {
  const int take = std::min(m_missing, available);
  std::memcpy(m_frame + (m_frameSize - m_missing), bytes, take);
  m_missing -= take;
  return take;
}

bool FrameAssembler::takeAc3HeaderByte(uint8_t b) {
  switch (m_syncState) {
    case 1:
      if (b == 0x77) {
        m_frame[1] = b;
        m_syncState = 2;
      } else {
        m_syncState = 0;
      }
      return false;
    case 2:
    case 3:
      m_frame[m_syncState] = b;
      ++m_syncState;
      return false;
    default: {
      m_syncState = 0;
      const int size = ac3FrameBytes(b);
      if (size == 0) return false;
      m_frame[4] = b;
      startFrame(size, 5);
      return true;
    }
  }
}

bool FrameAssembler::takeMpegHeaderByte(uint8_t b) {
  if (m_syncState == 1) {
    if ((b & 0xF8) == 0xF8 && (b & 0x06) != 0) {
      m_frame[1] = b;
      m_syncState = 2;
    } else {
      m_syncState = 0;
    }
    return false;
  }
  m_syncState = 0;
  const int size = mpegFrameBytes(m_frame[1], b);
  if (size == 0) return false;
  m_frame[2] = b;
  startFrame(size, 3);
  return true;
}

void FrameAssembler::startFrame(int sizeBytes, int headerBytes) {
  m_frameSize = sizeBytes;
  m_missing = sizeBytes - headerBytes;
  m_inProgress = true;
  m_frameHasStamp = m_pendingHasStamp;
  m_frameStamp = m_pendingStamp;
  m_pendingHasStamp = false;
}

}  // namespace brivane
