// SPDX-License-Identifier: GPL-2.0-or-later
// The rip source over the engine's audio extractor and its packet reader.
#pragma once

#include "audio/AudioExtractor.h"
#include "engine/Profile.h"
#include "rip/RipSource.h"

namespace brivane::rip {

// Rips the stream the options name (their stream ids) with their
// compression and gain. The extractor must have been probed. A rip job gets
// it wrapped in a ReadAheadSource, so that extracting and writing overlap.
class ExtractorRipSource : public RipSource {
 public:
  ExtractorRipSource(AudioExtractor& extractor, const AudioOptions& options,
                     int64_t movieLengthBytes)
      : m_extractor(extractor), m_options(options), m_lengthBytes(movieLengthBytes) {}

  uint32_t sourceRateHz() const override;
  int64_t lengthBytes() const override { return m_lengthBytes; }
  bool prepare(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) override;
  uint32_t fetch(uint32_t frames, const int16_t** block) override;
  int64_t positionBytes() const override { return m_extractor.position(); }
  void stop() override { m_extractor.stop(); }

 private:
  AudioExtractor& m_extractor;
  AudioOptions m_options;
  int64_t m_lengthBytes;
};

}  // namespace brivane::rip
