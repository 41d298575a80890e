// SPDX-License-Identifier: GPL-2.0-or-later
// Times and byte positions of a movie on the time line of a rip of the whole movie.
//
// Every byte position b has a time T(b): where a rip of the whole movie is
// when its reading reaches b, that is the clock of the first pack that starts
// at or after b, carried across joins the way the packet reader carries it.
// A rip of [a, b) is the sound [T(a), T(b)) of the whole-movie rip, so a time
// range becomes a byte range by two searches:
//
//   TimeSearch search(extractor, movieLengthBytes);  // a probed extractor
//   int64_t from = search.positionOf(60 * TimeSearch::kTicksPerSecond);
//   int64_t to = search.positionOf(120 * TimeSearch::kTicksPerSecond);
//
// The search reads through the extractor's stream pair with a reader of its
// own: it moves the pair's position, so a caller seeks before reading on.
// Times are 27 MHz ticks from the start of the whole-movie rip.
#pragma once

#include <cstdint>
#include <vector>

#include "demux/AudioHeader.h"
#include "demux/PacketReader.h"

namespace brivane {

class AudioExtractor;

class TimeSearch {
 public:
  static constexpr int64_t kTicksPerSecond = 27000000;

  // extractor: probed, with the stream to rip selected (its ids and rate
  // give the end of the sound). lengthBytes: the movie's length.
  TimeSearch(const AudioExtractor& extractor, int64_t lengthBytes);

  // T(b); the duration for positions past the last pack. Where the next
  // file's clock starts a little before the end of the last one's (its sound
  // is laid to follow on), the positions at its start take the time the
  // line had reached before the join, so T never decreases.
  int64_t timeAt(int64_t positionBytes);
  // Where a reading that starts at positionBytes begins on the time line:
  // the time of the first pack at or after it, as it stands (without the
  // floor timeAt() gives the start of a file after a join).
  int64_t readingStartAt(int64_t positionBytes);
  // The smallest byte position b with T(b) >= ticks: the first pack at or
  // after that time, so within one pack (a few milliseconds) of it. 0 for
  // times at or before the start, the length for times at or past the end.
  int64_t positionOf(int64_t ticks);
  // T(b) as if the movie had no joins: the pack clock at b less the first
  // one. Two reads, where timeAt() first maps the joins of the whole movie.
  // Agrees with timeAt() up to the first join.
  int64_t clockAt(int64_t positionBytes);
  // Where a rip that starts at positionBytes begins to read: about three
  // seconds of the movie earlier (by the mux rate there, which is the
  // highest rate), so that the frames heard from that time on, which the
  // multiplexer sends up to a second or so ahead, are read, and the decoder
  // has warmed up on the frames before them.
  int64_t leadInStart(int64_t positionBytes);
  // Length of the whole-movie rip: up to the later of the last pack's clock
  // and the end of the stream's last frame.
  int64_t durationTicks();

  // Clock restarts (joined files) found, by the byte position where the next
  // file's time line begins.
  const std::vector<int64_t>& joins();

 private:
  struct Segment {
    int64_t startBytes = 0;   // first position whose pack belongs to it
    int64_t offsetTicks = 0;  // added to its raw clock values
    int64_t floorTicks = 0;   // the latest time reached before it
  };
  // Raw clock of the first pack at or after positionBytes; false past the
  // last pack.
  bool rawClockAt(int64_t positionBytes, int64_t* scr);
  void mapSegments();
  // The smallest position in (lo, hi] whose pack clock is below loScr.
  int64_t findRestart(int64_t lo, int64_t hi, int64_t loScr);
  // The segment of the file that begins at joinBytes: its time offset, read
  // across the join by a continuous reader exactly as a rip reads it.
  Segment segmentAcross(const Segment& before, int64_t joinBytes);
  const Segment& segmentOf(int64_t positionBytes) const;

  PacketReader m_reader;
  int64_t m_length;
  int m_streamId;
  int m_subStreamId;
  AudioKind m_kind;
  int m_rate;
  bool m_mapped = false;
  std::vector<Segment> m_segments;
  std::vector<int64_t> m_joins;
  int64_t m_duration = -1;
};

}  // namespace brivane
