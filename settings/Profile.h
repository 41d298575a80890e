// SPDX-License-Identifier: GPL-2.0-or-later
// The profile record: a movie's output settings (pictures and sound), stored as a 1172-byte file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brivane {

// The user's audio processing choices. One instance lives in every profile;
// the audio extractor keeps a copy of its own. Stored as 36 bytes:
//   0 compress (byte)           4 compressionLevel     8 16 reserved bytes
//  24 normalise (byte)         28 normalisePercent    32 streamId, 33 subStreamId
struct AudioOptions {
  static constexpr size_t kStoredBytes = 36;
  static constexpr size_t kReservedBytes = 16;

  bool compress = false;           // dynamic range compression on
  int32_t compressionLevel = 3;    // used clamped to 0..49
  bool normalise = false;          // fixed gain on
  int32_t normalisePercent = 100;  // the gain in percent
  uint8_t streamId = 0;            // the audio stream to play or rip
  uint8_t subStreamId = 0;         // its private stream 1 sub-stream, else 0
  // Bytes no operation of this program uses; kept so a stored profile reads
  // back unchanged.
  std::array<uint8_t, kReservedBytes> reserved{};

  // compressionLevel clamped to the range the compressor knows.
  int32_t clampedCompressionLevel() const {
    return compressionLevel < 0 ? 0 : (compressionLevel > 49 ? 49 : compressionLevel);
  }

  void serialise(uint8_t* out) const;  // kStoredBytes bytes
  static AudioOptions parse(const uint8_t* in);
  bool operator==(const AudioOptions&) const = default;
};

struct Profile {
  static constexpr size_t kStoredBytes = 1172;
  static constexpr int32_t kMagic = 3000;
  static constexpr size_t kNameBytes = 1024;  // including the terminating zero
  static constexpr size_t kAudioOptionsOffset = 1132;

  int32_t magic = kMagic;
  std::string name = "Default";  // at most kNameBytes - 1 bytes are stored
  bool resize = false;           // resize to the target size
  int32_t targetWidth = 352;
  int32_t targetHeight = 288;
  int32_t frameRateNumerator = 25;  // set from the movie at each open
  int32_t frameRateDenominator = 1;
  bool film = true;  // film (pulldown) flag
  bool crop = false;
  int32_t cropTop = 0, cropHeight = 288, cropLeft = 0, cropWidth = 352;
  bool letterbox = false;
  int32_t letterboxTop = 0, letterboxBottom = 0, letterboxLeft = 0, letterboxRight = 0;
  bool brightness = false;
  std::array<int32_t, 3> brightnessLevels{128, 128, 128};
  bool deinterlace = false;
  int32_t deinterlaceThreshold = 20;
  int32_t deinterlaceBlend = 1;
  // Bit 0 keep aspect, bit 2 4:3 output, bit 3 16:9 output.
  uint32_t aspect = 3;
  int32_t audioMode = 2;  // 0 when the movie has no usable audio
  int32_t outputSampleRate = 44100;
  bool useSourceSampleRate = true;
  AudioOptions audio;
  int32_t resizeMethod = 4;

  // The stored form: little-endian, padding bytes zero.
  std::vector<uint8_t> serialise() const;
  // Reads a stored record. False when the bytes are not exactly kStoredBytes
  // long, do not start with kMagic or hold a name without its terminating
  // zero; out is then left alone.
  static bool parse(const uint8_t* data, size_t sizeBytes, Profile& out);

  // Same stored bytes.
  bool sameAs(const Profile& other) const { return serialise() == other.serialise(); }
};

}  // namespace brivane
