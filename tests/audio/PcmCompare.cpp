// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the audio tests: reading raw PCM and comparing two decodes.
#include "tests/audio/PcmCompare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace brivane::test {

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> readS16(const std::string& path) {
  const auto bytes = readBytes(path);
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

namespace {

// Signal over error, in dB, of ours against ref at a given offset.
double snrAt(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, int channels,
             long offset, long span, long* overlap) {
  const long oursFrames = static_cast<long>(ours.size()) / channels;
  const long refFrames = static_cast<long>(ref.size()) / channels;
  const long first = std::max(0L, -offset);
  long last = std::min(refFrames, oursFrames - offset);
  if (span > 0) last = std::min(last, first + span);
  double signal = 0, noise = 0;
  for (long i = first; i < last; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double r = ref[i * channels + c];
      const double o = ours[(i + offset) * channels + c];
      signal += r * r;
      noise += (r - o) * (r - o);
    }
  }
  *overlap = std::max(0L, last - first);
  if (signal == 0) return -200.0;  // nothing to line up against
  if (noise == 0) return 200.0;
  return 10.0 * std::log10(signal / noise);
}

}  // namespace

Alignment alignAndCompare(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref,
                          int channels, long maxShift, long span) {
  Alignment best;
  best.snrDb = -1e9;
  for (long off = -maxShift; off <= maxShift; ++off) {
    long overlap = 0;
    // A coarse pass over a short stretch finds the offset; the full span is
    // then measured only there.
    const double snr = snrAt(ours, ref, channels, off, 4096, &overlap);
    if (overlap > 0 && snr > best.snrDb) {
      best.snrDb = snr;
      best.offsetFrames = off;
    }
  }
  long overlap = 0;
  best.snrDb = snrAt(ours, ref, channels, best.offsetFrames, span, &overlap);
  best.overlapFrames = overlap;
  return best;
}

double channelLevelDb(const std::vector<int16_t>& pcm, int channels, int channel, long firstFrame,
                      long frames) {
  const long total = static_cast<long>(pcm.size()) / channels;
  const long last = frames < 0 ? total : std::min(total, firstFrame + frames);
  double sum = 0;
  long n = 0;
  for (long i = firstFrame; i < last; ++i, ++n) {
    const double v = pcm[i * channels + channel] / 32768.0;
    sum += v * v;
  }
  if (n == 0 || sum == 0) return -200.0;
  return 10.0 * std::log10(sum / n);
}

}  // namespace brivane::test
