// SPDX-License-Identifier: GPL-2.0-or-later
// The compressors and audio formats this machine offers for AVI files: the
// libavcodec video encoders that take YV12, YUY2 or bottom-up 24-bit BGR
// pictures and have an AVI four-character code, and the audio encoders with
// an AVI format tag (MPEG layer 2, MP3 through LAME, AC-3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::avi {

// Picture formats as the accepted set counts them.
constexpr uint32_t kAcceptsRgb24 = 1;
constexpr uint32_t kAcceptsYv12 = 2;
constexpr uint32_t kAcceptsYuy2 = 4;
// The accepted set of the "uncompressed" choice.
constexpr uint32_t kUncompressedSet = 5;

// The size of a compressor's configuration state: the encoder's options as
// "key=value:key=value" text, NUL-terminated, zero-padded.
constexpr uint32_t kStateBytes = 512;

struct Compressor {
  uint32_t handler = 0;     // four-character code from the AVI tag table
  std::string encoderName;  // libavcodec's name, e.g. "mpeg4", "libx264"
  std::string codecName;    // the codec it writes, e.g. "mpeg4", "h264"
  std::string name;         // at most 15 characters
  std::string description;
  std::string driver;
  uint32_t formatsAll = 0;  // what the encoder takes at any size (kAccepts*)
  uint32_t accepted = 0;    // at the frame size last tested
  bool configurable = true;
  // Single pass, first pass, second pass.
  std::string state[3];
};

struct AudioFormat {
  std::vector<uint8_t> bytes;  // WAVEFORMATEX and its extra bytes
  std::string line;            // for the options dialog
};

struct AudioDriver {
  uint32_t id = 0;          // stable across runs: a hash of the encoder name
  std::string encoderName;  // "libmp3lame"
  std::string codecName;    // "mp3"
  std::string longName;
  std::vector<AudioFormat> formats;
};

std::string handlerText(uint32_t handler);  // "FMP4"; "" for 0
// A state as kStateBytes bytes, and back (cut at the first NUL).
std::vector<uint8_t> stateBytes(const std::string& state);
std::string stateText(const uint8_t* bytes, uint32_t size);

// Every installed video encoder that fits an AVI file. Cheap: no encoder is
// opened.
std::vector<Compressor> installedCompressors();
// Which formats a compressor takes at w x h (an encoder refusing the size
// takes none); opens the encoder once.
uint32_t acceptedAt(const Compressor& c, uint32_t width, uint32_t height);

// The audio formats for a PCM source of rate Hz and channels, 16-bit.
std::vector<AudioDriver> audioDrivers(uint32_t rateHz, uint32_t channels);
// Appends the formats of another source rate to drivers (by driver id).
void addAudioFormats(std::vector<AudioDriver>& drivers, uint32_t rateHz, uint32_t channels);

// Fields of a WAVEFORMATEX in bytes (0 when too short).
uint16_t formatTag(const std::vector<uint8_t>& wfx);
uint16_t formatChannels(const std::vector<uint8_t>& wfx);
uint32_t formatRate(const std::vector<uint8_t>& wfx);
uint32_t formatAvgBytes(const std::vector<uint8_t>& wfx);
uint16_t formatBlockAlign(const std::vector<uint8_t>& wfx);
void setFormatAvgBytes(std::vector<uint8_t>& wfx, uint32_t avgBytes);
// An 18-byte PCM WAVEFORMATEX.
std::vector<uint8_t> pcmFormat(uint32_t rateHz, uint32_t channels, uint32_t bits);
// The bytes of an encoder's format at a rate, channel count and bit rate.
std::vector<uint8_t> encodedFormat(uint16_t tag, uint32_t rateHz, uint32_t channels,
                                   uint32_t bitRate);

}  // namespace brivane::avi
