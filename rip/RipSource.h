// SPDX-License-Identifier: GPL-2.0-or-later
// What a rip job reads: the sound of the open movie as 16-bit stereo PCM.
#pragma once

#include <cstdint>
#include <string>

namespace brivane::rip {

// Driven by one thread at a time: the caller's thread for prepare(), then
// the rip worker for fetch() and positionBytes(), then the caller for stop().
class RipSource {
 public:
  virtual ~RipSource() = default;
  // Sample rate of the movie's sound, Hz (valid before prepare()).
  virtual uint32_t sourceRateHz() const = 0;
  // Byte length of the movie.
  virtual int64_t lengthBytes() const = 0;
  // Prepares the sound of the byte range [fromBytes, toBytes) as PCM at
  // rateHz: from the movie's time at fromBytes to its time at toBytes, or to
  // the end of the sound when toBytes is at or past the length. False when
  // that is impossible; the user has then been told why.
  virtual bool prepare(int64_t fromBytes, int64_t toBytes, uint32_t rateHz) = 0;
  // Hands out the next block: *block points at up to frames interleaved
  // stereo frames, valid until the next fetch() or stop(). Returns the
  // number of frames that hold sound; fewer than asked only at the end of
  // the range's sound, and 0 once it has ended.
  virtual uint32_t fetch(uint32_t frames, const int16_t** block) = 0;
  // Byte position in the movie the reading has reached. It runs ahead of
  // the sound handed out (the source reads about a second in advance).
  virtual int64_t positionBytes() const = 0;
  virtual void stop() = 0;
  // Why the sound ended before its end (fetch() returned 0 early), for the
  // message that the rip stopped; empty when it ended where it should.
  virtual std::string failure() const { return {}; }
};

}  // namespace brivane::rip
