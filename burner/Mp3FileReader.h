// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the samples of an MPEG audio file (layers I to III) through
// libmpg123, as 16-bit PCM at the file's own rate.
#pragma once

#include "burner/PcmFileSource.h"

struct mpg123_handle_struct;

namespace brivane::burner {

class Mp3FileReader final : public PcmFileSource {
 public:
  ~Mp3FileReader() override;

  // Scans the whole file, so that frames() is exact (encoder delay and
  // padding taken off where the file says). False with error() set when the
  // file holds no MPEG audio a player could play.
  bool open(const std::string& path);

  const PcmFormat& format() const override { return m_format; }
  int64_t frames() const override { return m_frames; }
  long read(uint8_t* out, size_t maxFrames) override;
  const std::string& error() const override { return m_error; }

 private:
  bool fail(const std::string& why);

  mpg123_handle_struct* m_handle = nullptr;
  std::string m_path;
  PcmFormat m_format;
  int64_t m_frames = 0;
  std::string m_error;
};

}  // namespace brivane::burner
