// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the open movie's sound beside the player.
#include "engine/SoundOutline.h"

#include <algorithm>
#include <cmath>

#include "audio/TimeSearch.h"
#include "engine/MovieTimeLine.h"
#include "engine/Player.h"
#include "rip/ExtractorRipSource.h"
#include "rip/WaveformBuilder.h"

namespace brivane {

// Reads the open movie's sound through a second handle, so building the outline or finding the
// heard time never moves the player. OwnSoundReading opens that handle and selects the engine's
// track, and it stops its extractor before closing the handle the extractor reads through.
// SoundOutline chains a reading into a rip source and a waveform builder, and shares the builder's
// summary with the caller. heardSeconds and markTime use fresh readings and hand their time to
// typeRangeTime.
OwnSoundReading::~OwnSoundReading() {
  m_extractor.stop();
  if (m_pair.handle && m_pair.module->close) m_pair.module->close(m_pair.handle);
}

bool OwnSoundReading::open(const Engine& engine) {
  const MismRecord* module = engine.audioStream.module;
  if (!engine.audioStream.handle || !module || !module->open || engine.moviePath.empty())
    return false;
  // The handle stays in m_pair even when probing below fails, and the destructor closes it.
  m_pair = {module->open(engine.moviePath.c_str()), module};
  if (!m_pair.handle) return false;
  return m_extractor.probe(&m_pair) &&
         m_extractor.selectStream(engine.audioStreamId, engine.audioSubStreamId) &&
         m_extractor.sourceRate() > 0;
}

SoundOutline::SoundOutline() = default;

SoundOutline::~SoundOutline() { stop(); }

std::shared_ptr<WaveformSummary> SoundOutline::start(const Engine& engine, AudioOptions audio,
                                                     int64_t lengthBytes) {
  // The earlier build is torn down first, so at most one builder reads at a time; a failed open
  // then leaves the members empty.
  stop();
  auto reading = std::make_unique<OwnSoundReading>();
  if (!reading->open(engine)) return nullptr;
  audio.streamId = engine.audioStreamId;
  audio.subStreamId = engine.audioSubStreamId;
  m_reading = std::move(reading);
  m_source = std::make_unique<rip::ExtractorRipSource>(m_reading->extractor(), audio, lengthBytes);
  m_builder = std::make_unique<WaveformBuilder>(*m_source);
  auto summary = std::make_shared<WaveformSummary>(static_cast<uint32_t>(m_source->sourceRateHz()));
  // A builder that does not start is undone with stop, so the members are empty and running()
  // reports false.
  if (!m_builder->start(summary, 0, lengthBytes)) {
    stop();
    return nullptr;
  }
  m_summary = summary;
  return summary;
}

void SoundOutline::stop() {
  // The builder reads through the source, the source through the reading.
  m_builder.reset();
  m_source.reset();
  m_reading.reset();
  m_summary.reset();
}

// start keeps m_builder and m_summary both or neither, so m_summary is set whenever the builder
// check passes.
bool SoundOutline::running() const { return m_builder && !m_summary->complete(); }

std::optional<double> heardSeconds(Engine& engine, const Player& player) {
  if (!player.hasSound()) return std::nullopt;
  OwnSoundReading reading;
  if (!reading.open(engine)) return std::nullopt;
  TimeSearch search(reading.extractor(), player.lengthBytes());
  int64_t ticks = 0;
  if (player.isPlaying()) {
    // The playback clock counts what has been heard since play began, at
    // the pack the sound started from.
    ticks = search.timeAt(player.soundStartBytes()) +
            player.clockTenthMs() * (TimeSearch::kTicksPerSecond / playback::kClockTicksPerSecond);
  } else {
    // Paused, a negative position counts as the movie's start, and a negative tick count below
    // becomes 0 seconds.
    ticks = search.timeAt(std::max<int64_t>(0, player.positionBytes()));
  }
  return static_cast<double>(std::max<int64_t>(0, ticks)) /
         static_cast<double>(TimeSearch::kTicksPerSecond);
}

TypedRangeTime markHeardTime(Engine& engine, const Player& player, RangeEnd end) {
  const std::optional<double> seconds = heardSeconds(engine, player);
  if (!seconds) {
    TypedRangeTime r;
    r.refusal = kSecondsNeedSoundText;
    return r;
  }
  return markTime(engine, player, end, *seconds);
}

TypedRangeTime markTime(Engine& engine, const Player& player, RangeEnd end, double seconds) {
  // Milliseconds, as the From and To fields show times.
  const TimeArg heard{TimeArg::Unit::Seconds, std::round(std::max(0.0, seconds) * 1000) / 1000, 0};
  // The lambda holds the reading by shared pointer, so the reading lives as long as the lambda and
  // is opened only when the lambda runs.
  auto reading = std::make_shared<OwnSoundReading>();
  TypedTimeMovie movie;
  movie.lengthBytes = player.lengthBytes();
  movie.readTimeLine = [&engine, reading] {
    // A reading that cannot open yields a time line that finds no time, so typeRangeTime refuses
    // with its not-found text rather than the no-sound one.
    if (!reading->open(engine)) {
      MovieTimeLine none;
      none.byteOfTime = [](double) { return std::optional<int64_t>(); };
      return none;
    }
    return movieTimeLine(engine, &reading->extractor());
  };
  return typeRangeTime(engine, end, timeArgText(heard), movie);
}

}  // namespace brivane
