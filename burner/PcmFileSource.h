// SPDX-License-Identifier: GPL-2.0-or-later
// A sound file read as interleaved PCM at its own rate: the readers the CD
// decoder takes its samples from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brivane::burner {

enum class SampleType { U8, S16, S24, S32, F32 };

struct PcmFormat {
  uint32_t rate = 0;      // Hz
  uint32_t channels = 0;  // 1 or 2
  SampleType type = SampleType::S16;
  uint32_t bytesPerFrame() const;
};

class PcmFileSource {
 public:
  virtual ~PcmFileSource() = default;
  virtual const PcmFormat& format() const = 0;
  // Sample frames the file holds, known before reading.
  virtual int64_t frames() const = 0;
  // Reads up to maxFrames frames into out (format().bytesPerFrame() each).
  // Returns the frames read, 0 at the end, -1 on failure with error() set.
  virtual long read(uint8_t* out, size_t maxFrames) = 0;
  virtual const std::string& error() const = 0;
};

}  // namespace brivane::burner
