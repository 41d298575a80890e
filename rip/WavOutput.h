// SPDX-License-Identifier: GPL-2.0-or-later
// A rip's sound as numbered RIFF WAVE files of 16-bit stereo PCM.
#pragma once

#include "audio/WavWriter.h"
#include "rip/RipOutput.h"

namespace brivane::rip {

class WavOutput : public RipOutput {
 public:
  // The sound goes out in blocks of this many frames.
  static constexpr uint32_t kBlockFrames = 6144;

  // maxDataBytes: the most sample bytes one file may hold (never more than
  // the header can count).
  explicit WavOutput(uint64_t maxDataBytes) : m_writer(maxDataBytes) {}

  const char* extension() const override { return ".wav"; }
  bool begin(uint32_t rateHz) override;
  bool open(const std::string& path, ExistingFile existing) override;
  uint32_t blockFrames() const override { return kBlockFrames; }
  // The header counts at most 4 GiB of sound, or the lower limit given.
  bool fits(uint32_t frames) const override;
  bool write(const int16_t* block, uint32_t frames, uint64_t* bytesOut) override;
  bool finish() override { return m_writer.close(); }
  const char* finishedPart() const override { return "the header"; }
  void abandon() override { m_writer.abandon(); }
  bool replacing() const override { return m_writer.replacing(); }
  const std::string& lastError() const override { return m_writer.lastError(); }

 private:
  WavWriter m_writer;
};

}  // namespace brivane::rip
