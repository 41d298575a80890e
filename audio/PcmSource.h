// SPDX-License-Identifier: GPL-2.0-or-later
// The producer side of every stage of the PCM chain.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane {

// Bytes of one sample frame of the chain: two 16-bit samples, left then right.
inline constexpr size_t kStereoFrameBytes = 4;

// A stage that produces 16-bit interleaved stereo PCM bytes on request.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  // Writes some bytes at destination and returns their number; 0 means there
  // is nothing more to give. Never writes more than maxProduceBytes().
  virtual size_t produce(uint8_t* destination) = 0;
  // The most one produce() call can write; the stage reading from this source
  // keeps that much room free.
  virtual size_t maxProduceBytes() const = 0;
};

}  // namespace brivane
