// SPDX-License-Identifier: GPL-2.0-or-later
// Lays decoded audio frames on the movie's time line, one time window at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/FrameAssembler.h"

namespace brivane {

// Turns windows of the packet clock (27 MHz) into runs of sample frames at the
// source rate: each window yields as many frames as its length is due, silent
// except where frames are placed. Frames go where their stamps say when they
// are at least 250 frames ahead of the running position, else right behind the
// previous frame; a frame that does not fit the window is split and its tail
// opens the next one.
class AudioTimeline {
 public:
  // Writes frame.samples stereo sample frames of the decoded frame at `at`,
  // which holds silence; a frame that cannot be decoded may leave it so.
  using Decode = std::function<void(const AudioFrame& frame, int16_t* at)>;

  static constexpr int64_t kTicksPerSecond = 27000000;
  static constexpr int64_t kLongestWindowTicks = 40500000;  // 1.5 s
  static constexpr int kAheadFrames = 250;
  static constexpr int64_t kLateTicks = 1000;
  static constexpr int kMaxFrameSamples = kAc3FrameSamples;

  // Starts a fresh time line at the source rate. originTicks is where it
  // begins on the time line of the whole movie: frame counts and places are
  // rounded there, so that a rip that starts later lays every frame on the
  // same sample as a rip from the start does.
  void reset(int sourceRate, int64_t originTicks = 0);
  int sourceRate() const { return m_rate; }

  // Sample frames the window [start, end] is due: the running total of ticks
  // converted to frames, halves rounded down, minus the frames already given.
  // Adds the window's length to the total.
  int64_t advance(int64_t windowTicks);

  // Lays the listed frames of the window [start, end] into dest, which has
  // room for n frames (n from advance()); placed frames leave the list.
  void place(int64_t start, int64_t end, int64_t n, FrameList& frames, int16_t* dest,
             const Decode& decode);

  // After the last window: writes the held tail of a split frame, then every
  // listed frame in order, up to maxFrames. Returns the frames written; call
  // again while drained() is false.
  int64_t flush(FrameList& frames, int16_t* dest, int64_t maxFrames, const Decode& decode);
  bool drained(const FrameList& frames) const { return m_carryFrames == 0 && frames.empty(); }

  int64_t totalTicks() const { return m_totalTicks; }
  // Sample frames from the start to the time `ticks` after it.
  int64_t framesAt(int64_t ticks) const;
  int64_t framesEmitted() const { return m_emitted; }

  // round(x) with halves going down: 0.5 -> 0, 0.51 -> 1.
  static int64_t roundHalfDown(double x);
  // ticks x rate / 27 MHz in 64 bits, then rounded as above.
  static int64_t ticksToFrames(int64_t ticks, int rate);

 private:
  // Copies up to `room` frames of the held tail to dest; returns the count.
  int64_t takeCarry(int16_t* dest, int64_t room);
  // Decodes frame and writes its first `room` frames at dest, keeping the rest
  // as the carry-over.
  void split(const AudioFrame& frame, int16_t* dest, int64_t room, const Decode& decode);

  int m_rate = 48000;
  int64_t m_originTicks = 0;
  int64_t m_totalTicks = 0;
  int64_t m_windowStartTicks = 0;  // of the window advance() gave last
  int64_t m_emitted = 0;
  std::vector<int16_t> m_carry = std::vector<int16_t>(2 * kMaxFrameSamples);
  int64_t m_carryOffset = 0;
  int64_t m_carryFrames = 0;
  std::vector<int16_t> m_scratch = std::vector<int16_t>(2 * kMaxFrameSamples);
};

}  // namespace brivane
