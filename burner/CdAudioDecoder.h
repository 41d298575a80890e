// SPDX-License-Identifier: GPL-2.0-or-later
// Any sound file the burner takes (WAV, MP3) as CD audio: 44.1 kHz 16-bit
// stereo, resampled with libsoxr at its high quality where the rate differs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "burner/PcmFileSource.h"

typedef struct soxr* soxr_t;

namespace brivane::burner {

class CdAudioDecoder {
 public:
  CdAudioDecoder();
  ~CdAudioDecoder();
  CdAudioDecoder(const CdAudioDecoder&) = delete;
  CdAudioDecoder& operator=(const CdAudioDecoder&) = delete;

  // Opens a WAV (told by its header, whatever the name) or else an MP3.
  // False with error() saying, for a person, why the file cannot be burnt.
  bool open(const std::string& path);
  // The file's own format.
  const PcmFormat& sourceFormat() const { return m_source->format(); }
  // CD sample frames the file gives, computed from its length before
  // decoding; the decoded count may differ from it by a frame or two where
  // the rate is converted.
  int64_t expectedFrames() const { return m_expected; }
  // Decodes up to maxFrames stereo frames (4 bytes each, little-endian) into
  // out. Returns the frames decoded, 0 at the end, -1 on failure.
  long read(int16_t* out, size_t maxFrames);
  const std::string& error() const { return m_error; }

  // Whole seconds of CD sound the file at path gives, or -1 with *error set.
  static int64_t playSeconds(const std::string& path, std::string* error);

 private:
  long readSource();
  long convertDirect(int16_t* out, size_t maxFrames);

  std::unique_ptr<PcmFileSource> m_source;
  soxr_t m_soxr = nullptr;
  std::vector<uint8_t> m_raw;   // samples as the file has them
  std::vector<float> m_stereo;  // the same as stereo floats for the resampler
  size_t m_stereoFrames = 0;    // frames waiting in m_stereo
  size_t m_stereoUsed = 0;      // of which the resampler took these
  bool m_sourceEnded = false;
  bool m_flushed = false;
  int64_t m_expected = 0;
  std::string m_error;
};

}  // namespace brivane::burner
