// SPDX-License-Identifier: GPL-2.0-or-later
// A rip's sound as numbered MP3 files, each a stream of its own.
#pragma once

#include <string>

#include "audio/Mp3Encoder.h"
#include "rip/RipOutput.h"

namespace brivane::rip {

class Mp3Output : public RipOutput {
 public:
  // The encoder's record and rates, and where its library is (empty: beside
  // the program).
  Mp3Output(const Mp3Settings& settings, const Mp3Rates& rates, std::string encoderDir)
      : m_settings(settings), m_rates(rates), m_encoderDir(std::move(encoderDir)) {}

  const char* extension() const override { return ".mp3"; }
  // Loads the encoder library for sound at rateHz.
  bool begin(uint32_t rateHz) override;
  bool open(const std::string& path, ExistingFile existing) override {
    return m_encoder.openFile(path, existing);
  }
  // A fresh stream with the same record.
  bool readyNextFile() override { return m_encoder.startStream(); }
  uint32_t blockFrames() const override { return m_encoder.chunkFrames(); }
  bool write(const int16_t* block, uint32_t frames, uint64_t* bytesOut) override;
  bool finish() override { return m_encoder.finish(); }
  const char* finishedPart() const override { return "the end"; }
  void abandon() override { m_encoder.abandon(); }
  bool replacing() const override { return m_encoder.replacing(); }
  const std::string& lastError() const override { return m_encoder.lastError(); }

 private:
  Mp3Settings m_settings;
  Mp3Rates m_rates;
  std::string m_encoderDir;
  Mp3Encoder m_encoder;
};

}  // namespace brivane::rip
