// SPDX-License-Identifier: GPL-2.0-or-later
// A rip's sound as numbered RIFF WAVE files of 16-bit stereo PCM.
#include "rip/WavOutput.h"

#include "audio/PcmSource.h"

namespace brivane::rip {

bool WavOutput::begin(uint32_t rateHz) {
  // The format goes in before the file is opened, so that even the first
  // header on disk describes the sound: a job killed outright leaves a file
  // that plays.
  m_writer.setStereo16(rateHz);
  return true;
}

bool WavOutput::open(const std::string& path, ExistingFile existing) {
  return m_writer.open(path, existing);
}

bool WavOutput::fits(uint32_t frames) const {
  return m_writer.dataBytes() + uint64_t{frames} * kStereoFrameBytes <= m_writer.maxDataBytes();
}

bool WavOutput::write(const int16_t* block, uint32_t frames, uint64_t* bytesOut) {
  const size_t bytes = static_cast<size_t>(frames) * kStereoFrameBytes;
  if (!m_writer.write(block, bytes)) return false;
  *bytesOut = bytes;
  return true;
}

}  // namespace brivane::rip
