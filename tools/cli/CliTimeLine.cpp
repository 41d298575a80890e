// SPDX-License-Identifier: GPL-2.0-or-later
// The time line of an open movie for the command line.
#include "tools/cli/CliTimeLine.h"

namespace brivane::cli {

MovieTimeLine movieTimeLine(Engine& engine) {
  MovieTimeLine line;
  line.lengthBytes = static_cast<int64_t>(movieLength(engine));
  // MISSING: times in seconds and the duration need the search of the
  // sound's time line (time -> byte, accurate to one audio frame). Until it
  // is wired in here, byteOfTime stays unset: seconds are refused with a
  // message and per-mille work.
  return line;
}

}  // namespace brivane::cli
