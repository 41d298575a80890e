// SPDX-License-Identifier: GPL-2.0-or-later
// Audio frame headers: the frame sizes and stream facts of MPEG audio and AC-3.
#include "demux/AudioHeader.h"

namespace brivane {

namespace {

// AC-3 nominal bitrates by frmsizecod / 2, kbit/s.
constexpr int kAc3Kbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                              192, 224, 256, 320, 384, 448, 512, 576, 640};

// 16-bit words of an AC-3 frame. At 44.1 kHz the odd code of each pair carries
// one more word, as the frame-size table has it.
int ac3FrameWords(int fscod, int frmsizecod) {
  const int kbps = kAc3Kbps[frmsizecod >> 1];
  switch (fscod) {
    case 0:
      return kbps * 2;  // 48 kHz
    case 1:
      return kbps * 96000 / 44100 + (frmsizecod & 1);  // 44.1 kHz
    default:
      return kbps * 3;  // 32 kHz
  }
}

// MPEG audio bitrates, kbit/s, by [layer - 1][index]; index 0 (free format)
// and 15 (forbidden) are 0.
constexpr int kMpeg1Kbps[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
constexpr int kMpeg2Kbps[3][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
constexpr int kMpegRates[3] = {44100, 48000, 32000};

constexpr int kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr uint8_t kAc3LfeMask[8] = {0x10, 0x10, 0x04, 0x04, 0x04, 0x01, 0x04, 0x01};
constexpr int kAc3Rates[3] = {48000, 44100, 32000};

}  // namespace

bool audioKindOf(int streamId, int subStreamId, AudioKind* kind) {
  if (streamId == 0xBD && subStreamId >= 0x80 && subStreamId <= 0x87) {
    *kind = AudioKind::Ac3;
    return true;
  }
  if (streamId >= 0xC0 && streamId <= 0xDF) {
    *kind = AudioKind::Mpeg;
    return true;
  }
  return false;
}

int ac3FrameBytes(uint8_t fscodFrmsizecod) {
  const int fscod = fscodFrmsizecod >> 6;
  const int frmsizecod = fscodFrmsizecod & 0x3F;
  if (fscod == 3 || frmsizecod >= 38) return 0;
  return 2 * ac3FrameWords(fscod, frmsizecod);
}

int mpegFrameBytes(uint8_t byte1, uint8_t byte2) {
  if ((byte1 & 0xF8) != 0xF8) return 0;
  const int layerBits = (byte1 >> 1) & 3;
  if (layerBits == 0) return 0;
  const int layer = 4 - layerBits;
  const int bitrateIndex = byte2 >> 4;
  const int rateIndex = (byte2 >> 2) & 3;
  // Index 15 is forbidden like 0 is unusable here: neither may size a frame.
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  const int bitrate = kMpeg1Kbps[layer - 1][bitrateIndex] * 1000;
  const int rate = kMpegRates[rateIndex];
  const int padding = (byte2 >> 1) & 1;
  if (layer == 1) return (12 * bitrate / rate + padding) * 4;
  return 144 * bitrate / rate + padding;
}

bool parseAudioHeader(AudioKind kind, const uint8_t* frame, int sizeBytes, AudioStreamInfo* info) {
  AudioStreamInfo out;
  out.kind = kind;
  if (kind == AudioKind::Ac3) {
    if (sizeBytes < 7 || frame[0] != 0x0B || frame[1] != 0x77) return false;
    const int fscod = frame[4] >> 6;
    const int frmsizecod = frame[4] & 0x3F;
    if (fscod == 3 || frmsizecod >= 38) return false;
    const int acmod = frame[6] >> 5;
    out.bitrate = kAc3Kbps[frmsizecod >> 1];
    out.channels = kAc3Channels[acmod];
    out.lfe = (frame[6] & kAc3LfeMask[acmod]) ? 1 : 0;
    out.sampleRate = kAc3Rates[fscod];
  } else {
    if (sizeBytes < 4 || frame[0] != 0xFF || (frame[1] & 0xF0) != 0xF0) return false;
    const int id = (frame[1] >> 3) & 1;
    const int layerBits = (frame[1] >> 1) & 3;
    const int bitrateIndex = frame[2] >> 4;
    const int rateIndex = (frame[2] >> 2) & 3;
    if (layerBits == 0 || rateIndex == 3) return false;
    const int layer = 4 - layerBits;
    out.bitrate = (id ? kMpeg1Kbps : kMpeg2Kbps)[layer - 1][bitrateIndex];
    out.channels = (frame[3] >> 6) == 3 ? 1 : 2;
    out.sampleRate = id ? kMpegRates[rateIndex] : kMpegRates[rateIndex] / 2;
  }
  *info = out;
  return true;
}

}  // namespace brivane
