// SPDX-License-Identifier: GPL-2.0-or-later
// A buffer between a PCM consumer that reads blocks of any size and a source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/PcmSource.h"

namespace brivane {

// Refills from its source up to a threshold of chunk x count bytes whenever a
// read finds fewer bytes held than it asks for. The buffer keeps room for the
// largest output of one produce() beyond the threshold, so no source can
// overrun it. Once the source is dry, reads are completed with silence.
class PullBuffer {
 public:
  PullBuffer(PcmSource* source, size_t chunk, size_t count);

  // Hands out k bytes, valid until the next read; the caller may change them.
  // realBytes() then tells how many of them the source produced (the rest is
  // silence because the source ran dry).
  uint8_t* read(size_t k);
  size_t realBytes() const { return m_real; }
  // The source's last produce() result (the chunk size before the first).
  size_t lastResult() const { return m_last; }
  // True once the source has returned 0.
  bool sourceDry() const { return m_dry; }
  size_t threshold() const { return m_threshold; }

 private:
  PcmSource* m_source;
  size_t m_threshold;
  std::vector<uint8_t> m_buffer;
  size_t m_fill = 0;
  size_t m_readPos = 0;
  size_t m_last;
  size_t m_real = 0;
  bool m_dry = false;
};

}  // namespace brivane
