// SPDX-License-Identifier: GPL-2.0-or-later
// AC-3 frame decoder: one whole frame in, 1536 stereo sample frames out.
#include "audio/Ac3Decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

extern "C" {
#include <a52dec/a52.h>
}

#include "demux/AudioHeader.h"

namespace brivane {

namespace {

constexpr int kBlocks = 6;
constexpr int kBlockSamples = 256;
constexpr int kOutBytes = kBlocks * kBlockSamples * 4;

// CRC-16 with the generator x^16 + x^15 + x^2 + 1, register starting at 0;
// a block that ends with its own checksum leaves 0. The check runs over every
// byte of every frame, so it takes eight bytes a step: entries[k][x] is the
// checksum of byte x followed by k zero bytes, and the checksum is linear in
// the message, so the eight bytes' parts are independent table reads.
struct CrcTables {
  uint16_t entries[8][256];
  constexpr CrcTables() : entries() {
    for (int i = 0; i < 256; ++i) {
      uint32_t crc = static_cast<uint32_t>(i) << 8;
      for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) : (crc << 1);
      entries[0][i] = static_cast<uint16_t>(crc);
    }
    for (int k = 1; k < 8; ++k)
      for (int i = 0; i < 256; ++i) {
        uint16_t prev = entries[k - 1][i];
        entries[k][i] = static_cast<uint16_t>((prev << 8) ^ entries[0][prev >> 8]);
      }
  }
};
constexpr CrcTables kCrc;

uint16_t crc16(const uint8_t* data, int length) {
  const auto& t = kCrc.entries;
  uint16_t crc = 0;
  for (; length >= 8; data += 8, length -= 8) {
    crc = static_cast<uint16_t>(t[7][data[0] ^ (crc >> 8)] ^ t[6][data[1] ^ (crc & 0xFF)] ^
                                t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
                                t[1][data[6]] ^ t[0][data[7]]);
  }
  for (int i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ data[i]]);
  return crc;
}

// Between 256 and 512 a float has a step of exactly 1/32768, so the low 16
// bits of 384 + x are x as a 16-bit sample. Clamped into [383, 385) first, so
// that the pattern's distance from 384.0 (0x43C00000) is the sample itself.
// Branch-free and inline, so the block loop vectorises.
inline int16_t biasedToSample(float f) {
  f = std::min(std::max(f, 383.0f), 384.999969482421875f);
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return static_cast<int16_t>(bits - 0x43C00000);
}

}  // namespace

int16_t Ac3Decoder::toSample(float f) { return biasedToSample(f); }

Ac3Decoder::~Ac3Decoder() {
  if (m_state) a52_free(static_cast<a52_state_t*>(m_state));
}

bool Ac3Decoder::init() {
  if (!m_initialised) {
    m_state = a52_init(0);
    m_initialised = m_state != nullptr;
  }
  m_rejected = 0;
  return m_initialised;
}

bool Ac3Decoder::checksumsHold(const uint8_t* frame, int frameLength) {
  if (frameLength < 8 || ac3FrameBytes(frame[4]) != frameLength) return false;
  // The first checksum covers the first 5/8 of the frame after the sync word,
  // the second the rest.
  const int words = frameLength / 2;
  const int split = 2 * ((words >> 1) + (words >> 3));
  return crc16(frame + 2, split - 2) == 0 && crc16(frame + split, frameLength - split) == 0;
}

int Ac3Decoder::decodeFrame(int16_t* out, const uint8_t* frameBytes, int frameLength) {
  auto* state = static_cast<a52_state_t*>(m_state);
  int flags = 0, sampleRate = 0, bitRate = 0;
  // a52_frame reads the header from the buffer but does not check it against
  // the length, so the frame must be the whole frame its header sizes.
  bool ok =
      state && checksumsHold(frameBytes, frameLength) &&
      a52_syncinfo(const_cast<uint8_t*>(frameBytes), &flags, &sampleRate, &bitRate) == frameLength;
  if (ok) {
    flags = A52_STEREO | A52_ADJUST_LEVEL;
    sample_t level = 1.0f;
    ok = a52_frame(state, const_cast<uint8_t*>(frameBytes), &flags, &level, 384.0f) == 0;
  }
  if (ok) {
    // liba52 does not mix up: a single-channel frame stays one channel, which
    // then goes to both sides.
    const int mode = flags & A52_CHANNEL_MASK;
    const int rightOffset =
        (mode == A52_MONO || mode == A52_CHANNEL1 || mode == A52_CHANNEL2) ? 0 : kBlockSamples;
    const sample_t* samples = a52_samples(state);
    int16_t* dst = out;
    for (int block = 0; block < kBlocks && ok; ++block) {
      if (a52_block(state) != 0) {
        ok = false;
        break;
      }
      for (int i = 0; i < kBlockSamples; ++i) {
        *dst++ = biasedToSample(samples[i]);
        *dst++ = biasedToSample(samples[rightOffset + i]);
      }
    }
  }
  if (!ok) {
    ++m_rejected;
    std::memset(out, 0, kOutBytes);
  }
  return kOutBytes;
}

}  // namespace brivane
