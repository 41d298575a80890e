// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the audio tests: reading raw PCM and comparing two decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::test {

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> readBytes(const std::string& path);
// A raw s16le file as samples.
std::vector<int16_t> readS16(const std::string& path);

struct Alignment {
  long offsetFrames = 0;  // ours[i + offset] lines up with ref[i]
  double snrDb = 0.0;     // signal-to-noise of ours against ref over the overlap
  long overlapFrames = 0;
};

// Finds the offset in [-maxShift, maxShift] (in frames of `channels` samples)
// at which `ours` matches `ref` best and returns the SNR there, over at most
// `span` frames of the overlap (all of it when 0).
Alignment alignAndCompare(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref,
                          int channels, long maxShift, long span = 0);

// RMS level in dB (full scale = 0) of one channel of interleaved samples.
double channelLevelDb(const std::vector<int16_t>& pcm, int channels, int channel,
                      long firstFrame = 0, long frames = -1);

}  // namespace brivane::test
