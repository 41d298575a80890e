// SPDX-License-Identifier: GPL-2.0-or-later
// Audio frame headers: the frame sizes and stream facts of MPEG audio and AC-3.
#pragma once

#include <cstdint>

namespace brivane {

enum class AudioKind : int32_t { Ac3 = 0, Mpeg = 1 };

// Facts of the first frame header of the selected stream.
struct AudioStreamInfo {
  AudioKind kind = AudioKind::Mpeg;
  int32_t bitrate = 0;     // kbit/s
  int32_t channels = 0;    // coded channels (the decoders always deliver stereo)
  int32_t lfe = 0;         // AC-3 only: non-zero with a low-frequency channel
  int32_t sampleRate = 0;  // Hz
};

// Sample frames one decoded frame yields on the time line.
inline constexpr int kAc3FrameSamples = 1536;
inline constexpr int kMpegFrameSamples = 1152;
inline constexpr int kAc3FrameBytesOut = kAc3FrameSamples * 4;
inline constexpr int kMpegFrameBytesOut = kMpegFrameSamples * 4;
// Largest frames the synchroniser can assemble: AC-3 at 640 kbit/s and 32 kHz,
// MPEG-1 layer II/III at 384 kbit/s and 32 kHz plus padding.
inline constexpr int kMaxAc3FrameBytes = 3840;
inline constexpr int kMaxMpegFrameBytes = 1729;
inline constexpr int kMaxFrameBytes = kMaxAc3FrameBytes;

// Whether the ids name an audio stream: 0xBD with sub-stream 0x80-0x87 is AC-3,
// 0xC0-0xDF (any sub-stream) is MPEG audio.
bool audioKindOf(int streamId, int subStreamId, AudioKind* kind);

// AC-3: size in bytes of a frame from its fifth header byte (fscod, frmsizecod),
// 0 when fscod is 3 or frmsizecod is 38 or above.
int ac3FrameBytes(uint8_t fscodFrmsizecod);

// MPEG-1 audio: size in bytes of a frame from its second and third header bytes,
// 0 unless the second byte carries the sync and MPEG-1 bits with a layer, and
// the third a bitrate index of 1 to 14 and a sampling index of 0 to 2.
int mpegFrameBytes(uint8_t byte1, uint8_t byte2);

// Parses the header at the start of a frame. Needs 7 bytes for AC-3, 4 for
// MPEG audio; false when they do not form a header of the kind.
bool parseAudioHeader(AudioKind kind, const uint8_t* frame, int sizeBytes, AudioStreamInfo* info);

}  // namespace brivane
