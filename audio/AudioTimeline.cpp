// SPDX-License-Identifier: GPL-2.0-or-later
// Lays decoded audio frames on the movie's time line, one time window at a time.
#include "audio/AudioTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/PcmSource.h"

namespace brivane {

// A rate of zero or less falls back to 48000 and a negative origin counts as 0. Clearing the carry
// keeps a tail held from an earlier use from being replayed.
void AudioTimeline::reset(int sourceRate, int64_t originTicks) {
  m_rate = sourceRate > 0 ? sourceRate : 48000;
  m_originTicks = std::max<int64_t>(originTicks, 0);
  m_totalTicks = 0;
  m_windowStartTicks = 0;
  m_emitted = 0;
  m_carryOffset = 0;
  m_carryFrames = 0;
}

// ceil(x - 0.5): 2.5 gives ceil(2.0) = 2, while 2.51 gives ceil(2.01) = 3.
int64_t AudioTimeline::roundHalfDown(double x) { return static_cast<int64_t>(std::ceil(x - 0.5)); }

int64_t AudioTimeline::ticksToFrames(int64_t ticks, int rate) {
  // ticks x rate is formed in 64 bits before the division, so only the quotient goes through
  // double. For example, 27000 ticks (1 ms) at 44100 Hz gives 44.1, which rounds to 44.
  return roundHalfDown(static_cast<double>(ticks * rate) / static_cast<double>(kTicksPerSecond));
}

int64_t AudioTimeline::framesAt(int64_t ticks) const {
  // Both ends are rounded at their absolute place on the movie's line, so frame boundaries fall on
  // the same samples whatever the origin.
  return ticksToFrames(m_originTicks + ticks, m_rate) - ticksToFrames(m_originTicks, m_rate);
}

int64_t AudioTimeline::advance(int64_t windowTicks) {
  m_windowStartTicks = m_totalTicks;
  // A negative window counts as zero. At 48000 Hz, a window of 1080000 ticks (40 ms) makes 1920
  // frames due.
  m_totalTicks += std::max<int64_t>(windowTicks, 0);
  const int64_t due = framesAt(m_totalTicks);
  // The time line never runs backwards: frames already given stay given.
  const int64_t n = std::max<int64_t>(due - m_emitted, 0);
  m_emitted += n;
  return n;
}

int64_t AudioTimeline::takeCarry(int16_t* dest, int64_t room) {
  const int64_t count = std::min(m_carryFrames, room);
  if (count <= 0) return 0;
  // m_carry is interleaved stereo, so frame offsets are doubled into sample indexes.
  std::memcpy(dest, m_carry.data() + 2 * m_carryOffset,
              static_cast<size_t>(count) * kStereoFrameBytes);
  m_carryOffset += count;
  m_carryFrames -= count;
  return count;
}

void AudioTimeline::split(const AudioFrame& frame, int16_t* dest, int64_t room,
                          const Decode& decode) {
  // The carry is zeroed first because Decode may leave an undecodable frame untouched, and it must
  // then sound as silence.
  std::fill(m_carry.begin(), m_carry.end(), 0);
  decode(frame, m_carry.data());
  const int64_t head = std::clamp<int64_t>(room, 0, frame.samples);
  std::memcpy(dest, m_carry.data(), static_cast<size_t>(head) * kStereoFrameBytes);
  m_carryOffset = head;
  m_carryFrames = frame.samples - head;
}

void AudioTimeline::place(int64_t start, int64_t end, int64_t n, FrameList& frames, int16_t* dest,
                          const Decode& decode) {
  // Silence first, so gaps, dropped frames and undecodable frames stay silent.
  std::memset(dest, 0, static_cast<size_t>(n) * kStereoFrameBytes);
  // A held tail longer than the window fills it and keeps the rest.
  int64_t pos = takeCarry(dest, n);
  auto it = frames.begin();
  while (it != frames.end() && pos < n) {
    const AudioFrame& f = *it;
    const int64_t count = f.samples;
    // A frame crossing the window's end is split even when stamped; later frames wait in the list
    // for the next window.
    if (pos + count > n) {
      split(f, dest + 2 * pos, n - pos, decode);
      frames.erase(it);
      return;
    }
    if (!f.hasStamp) {
      decode(f, dest + 2 * pos);
      pos += count;
    } else if (f.stamp27MHz < start) {
      // Late frames are dropped unless the position is within 1000 ticks of
      // where the frame belonged.
      const auto posTicks = static_cast<int64_t>(static_cast<double>(pos) / m_rate *
                                                 static_cast<double>(kTicksPerSecond));
      // The stamp is behind start, so this reads posTicks + lateness < 1000. Only a slightly late
      // frame near the window's start survives; a dropped one is erased without decoding.
      if (posTicks - (f.stamp27MHz - start) < kLateTicks) {
        decode(f, dest + 2 * pos);
        pos += count;
      }
    } else if (f.stamp27MHz > end) {
      // A frame stamped past this window stays listed, and the loop goes on with the frames after
      // it.
      ++it;
      continue;
    } else {
      // Example at 48000 Hz: a stamp 270000 ticks after start gives target 480. With pos 100 the
      // gap of 380 is at least 250, so the frame goes at 480 and the gap stays silent.
      const int64_t target =
          framesAt(m_windowStartTicks + (f.stamp27MHz - start)) - framesAt(m_windowStartTicks);
      if (target - pos >= kAheadFrames) {
        if (target + count <= n) {
          decode(f, dest + 2 * target);
        } else {
          // What falls beyond the window is lost, but the frame is still
          // decoded so that the decoder's history stays whole.
          std::fill(m_scratch.begin(), m_scratch.end(), 0);
          decode(f, m_scratch.data());
          if (target < n)
            std::memcpy(dest + 2 * target, m_scratch.data(),
                        static_cast<size_t>(n - target) * kStereoFrameBytes);
        }
        pos = target + count;
      } else {
        decode(f, dest + 2 * pos);
        pos += count;
      }
    }
    it = frames.erase(it);
  }
}

int64_t AudioTimeline::flush(FrameList& frames, int16_t* dest, int64_t maxFrames,
                             const Decode& decode) {
  int64_t pos = takeCarry(dest, maxFrames);
  // While a split tail is held, the loop stops, so the tail waits for the next call.
  while (!frames.empty() && pos < maxFrames && m_carryFrames == 0) {
    const AudioFrame& f = frames.front();
    if (pos + f.samples > maxFrames) {
      split(f, dest + 2 * pos, maxFrames - pos, decode);
      pos = maxFrames;
    } else {
      std::memset(dest + 2 * pos, 0, static_cast<size_t>(f.samples) * kStereoFrameBytes);
      decode(f, dest + 2 * pos);
      pos += f.samples;
    }
    frames.pop_front();
  }
  // advance() never counted these frames, so they are added here.
  m_emitted += pos;
  return pos;
}

}  // namespace brivane
