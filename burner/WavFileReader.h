// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the samples of a RIFF WAVE file: integer PCM of 8, 16, 24 or 32 bits
// or 32-bit float, mono or stereo, at any rate.
#pragma once

#include <memory>

#include "burner/PcmFileSource.h"

namespace brivane::burner {

// Headers lie: a data chunk longer than the file (a rip cut short, a size
// left at 0 or 0xFFFFFFFF by a writer that could not seek back) is read to
// the end of the file, in whole frames.
class WavFileReader final : public PcmFileSource {
 public:
  ~WavFileReader() override;

  // True when the first bytes are those of a RIFF WAVE file.
  static bool looksLikeWav(const uint8_t* head, size_t size);
  // False with error() saying what is wrong with the file for a person.
  bool open(const std::string& path);

  const PcmFormat& format() const override { return m_format; }
  int64_t frames() const override { return m_frames; }
  long read(uint8_t* out, size_t maxFrames) override;
  const std::string& error() const override { return m_error; }

 private:
  bool fail(const std::string& why);

  int m_fd = -1;
  std::string m_path;
  PcmFormat m_format;
  int64_t m_frames = 0;
  int64_t m_framesLeft = 0;
  std::string m_error;
};

}  // namespace brivane::burner
