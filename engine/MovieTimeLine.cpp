// SPDX-License-Identifier: GPL-2.0-or-later
// The time line of an open movie for typed times and the duration.
#include "engine/MovieTimeLine.h"

#include <cmath>
#include <memory>

#include "audio/TimeSearch.h"

namespace brivane {

MovieTimeLine movieTimeLine(Engine& engine, const AudioExtractor* extractor, bool withDuration) {
  MovieTimeLine line;
  line.lengthBytes = static_cast<int64_t>(movieLength(engine));
  if (!extractor) return line;
  auto search = std::make_shared<TimeSearch>(*extractor, line.lengthBytes);
  line.byteOfTime = [search](double seconds) -> std::optional<int64_t> {
    return search->positionOf(std::llround(seconds * TimeSearch::kTicksPerSecond));
  };
  if (withDuration)
    line.durationSeconds =
        static_cast<double>(search->durationTicks()) / TimeSearch::kTicksPerSecond;
  return line;
}

}  // namespace brivane
