// SPDX-License-Identifier: GPL-2.0-or-later
// The rip source over the engine's audio extractor and its packet reader.
#pragma once

#include <string>

#include "audio/AudioExtractor.h"
#include "rip/RipSource.h"
#include "settings/Profile.h"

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
  // prepare() without telling the user: *why says what failed.
  bool prepareRange(int64_t fromBytes, int64_t toBytes, uint32_t rateHz, std::string* why);
  // The times of From and To on the whole movie's time line (TimeSearch),
  // 27 MHz ticks, for the next prepare(): the sound then begins and ends at
  // exactly those times, where the byte positions (which must be the ones
  // TimeSearch gives for them) only tell where to read. -1: by the bytes.
  void setRangeTimes(int64_t fromTicks, int64_t toTicks) {
    m_fromTicks = fromTicks;
    m_toTicks = toTicks;
  }
  // Where the next prepare() begins to read and that position's time on
  // the whole movie's time line (TimeSearch::readingStartAt), when the
  // caller has found them already; the range's start must have a time.
  // fromBytes -1: found by prepare(), a lead-in of about three seconds.
  struct Reading {
    int64_t fromBytes = -1;
    int64_t startTicks = 0;
  };
  void setReading(const Reading& reading) { m_reading = reading; }
  int64_t fromTicks() const { return m_fromTicks; }
  int64_t toTicks() const { return m_toTicks; }
  AudioExtractor& extractor() const { return m_extractor; }
  const AudioOptions& options() const { return m_options; }
  uint32_t fetch(uint32_t frames, const int16_t** block) override;
  int64_t positionBytes() const override { return m_extractor.position(); }
  void stop() override { m_extractor.stop(); }

 private:
  AudioExtractor& m_extractor;
  AudioOptions m_options;
  int64_t m_lengthBytes;
  int64_t m_fromTicks = -1;
  int64_t m_toTicks = -1;
  Reading m_reading;
};

}  // namespace brivane::rip
