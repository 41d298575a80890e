// SPDX-License-Identifier: GPL-2.0-or-later
// The rip source over the engine's audio extractor.
#include "rip/ExtractorRipSource.h"

#include <algorithm>
#include <string>

#include "audio/TimeSearch.h"
#include "platform/UserMessages.h"

namespace brivane::rip {

uint32_t ExtractorRipSource::sourceRateHz() const {
  int rate = m_extractor.sourceRate();
  return rate > 0 ? static_cast<uint32_t>(rate) : 0;
}

bool ExtractorRipSource::prepare(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) {
  std::string why;
  if (prepareRange(fromBytes, toBytes, rateHz, &why)) return true;
  platform::userMessages().warning(why);
  return false;
}

bool ExtractorRipSource::prepareRange(int64_t fromBytes, int64_t toBytes, uint32_t rateHz,
                                      std::string* why) {
  if (rateHz == 0 || rateHz > 192000) {
    *why = "The sound of this movie cannot be ripped: its sample rate is unknown.";
    return false;
  }
  PcmRange range;
  if (toBytes < m_lengthBytes) range.endBytes = std::max<int64_t>(toBytes, 0);
  range.endTimeTicks = m_toTicks;
  int64_t readFrom = 0;
  if (m_reading.fromBytes >= 0) {
    readFrom = m_reading.fromBytes;
    range.startBytes = fromBytes;
    range.startTimeTicks = m_fromTicks;
    range.startTicks = m_reading.startTicks;
  } else if (fromBytes > 0 || m_fromTicks > 0) {
    // The sound of the time of From was sent before From: read from earlier
    // and let the extractor drop what comes before that time. Where the
    // reading begins on the whole movie's time line sets the rounding of
    // frame places.
    TimeSearch search(m_extractor, m_lengthBytes);
    readFrom = search.leadInStart(fromBytes);
    range.startBytes = fromBytes;
    range.startTimeTicks = m_fromTicks;
    // An end at a time is placed before the reading starts, a start at a
    // byte position only once the reading gets there; the extractor takes a
    // range whose end is placed first for one that ends before it starts.
    // The start's time is the same sample.
    if (m_fromTicks < 0 && m_toTicks >= 0) range.startTimeTicks = search.timeAt(fromBytes);
    range.startTicks = search.readingStartAt(readFrom);
  }
  if (!m_extractor.reader().setPosition(readFrom)) {
    *why = "The movie cannot be read from byte " + std::to_string(fromBytes) + ".";
    return false;
  }
  if (!m_extractor.preparePcm(static_cast<int>(rateHz), AUDIO_DECODE | AUDIO_LIVE_OPTIONS,
                              m_options, range)) {
    *why = "The movie has no sound track that can be ripped.";
    return false;
  }
  return true;
}

uint32_t ExtractorRipSource::fetch(uint32_t frames, const int16_t** block) {
  const uint8_t* bytes = nullptr;
  if (!m_extractor.fetch(static_cast<int>(frames), &bytes) || !bytes) return 0;
  // Interleaved little-endian 16-bit samples, aligned as the extractor's
  // buffers are.
  *block = reinterpret_cast<const int16_t*>(bytes);
  int sound = m_extractor.lastBlockFrames();
  return sound < 0 ? 0 : static_cast<uint32_t>(sound);
}

}  // namespace brivane::rip
