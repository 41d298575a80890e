// SPDX-License-Identifier: GPL-2.0-or-later
// A rip's sound as numbered MP3 files, each a stream of its own.
#include "rip/Mp3Output.h"

namespace brivane::rip {

bool Mp3Output::begin(uint32_t rateHz) {
  return m_encoder.load(m_settings, rateHz, m_encoderDir, m_rates);
}

bool Mp3Output::write(const int16_t* block, uint32_t frames, uint64_t* bytesOut) {
  const int64_t written = m_encoder.encode(block, frames);
  if (written < 0) return false;
  *bytesOut = static_cast<uint64_t>(written);
  return true;
}

}  // namespace brivane::rip
