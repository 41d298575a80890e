// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: frame assembly, time-line placement and the two frame decoders
// over arbitrary packet payloads and time stamps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/Ac3Decoder.h"
#include "audio/AudioTimeline.h"
#include "audio/CMPEGDec.h"
#include "audio/FrameAssembler.h"

using namespace brivane;

// Input: one byte for the kind and rate, then packets of
//   [length: 1 byte][stamp step: 2 bytes][flags: 1 byte][payload: length bytes].
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const AudioKind kind = (data[0] & 1) ? AudioKind::Mpeg : AudioKind::Ac3;
  static const int kRates[4] = {48000, 44100, 32000, 11025};
  const int rate = kRates[(data[0] >> 1) & 3];
  size_t at = 1;

  static Ac3Decoder ac3;
  static CMPEGDec mpeg;
  static bool ready = ac3.init() && mpeg.init();
  if (!ready) return 0;

  FrameAssembler assembler;
  assembler.setKind(kind);
  assembler.reset();
  FrameList frames;
  AudioTimeline timeline;
  timeline.reset(rate);
  const AudioTimeline::Decode decode = [&](const AudioFrame& f, int16_t* out) {
    if (kind == AudioKind::Ac3)
      ac3.decodeFrame(out, f.bytes.get(), f.sizeBytes);
    else
      mpeg.decodeFrame(out, f.bytes.get(), f.sizeBytes);
  };
  // Room for the longest window the extractor ever asks for.
  const int64_t room =
      AudioTimeline::ticksToFrames(AudioTimeline::kLongestWindowTicks, rate) + 2 + 1536;
  std::vector<int16_t> pcm(static_cast<size_t>(2 * room));

  int64_t clock = 0;
  while (at + 4 <= size) {
    const size_t length = data[at];
    const int64_t step = (data[at + 1] << 8 | data[at + 2]) * 1000;  // up to ~2.4 s
    const uint8_t flags = data[at + 3];
    at += 4;
    const size_t take = length < size - at ? length : size - at;
    // Stamps may run before the window, inside it or after it.
    const int64_t pts = (flags & 1) ? clock + (static_cast<int8_t>(flags) * 100000) : 0;
    assembler.feed(data + at, static_cast<int>(take), pts > 0 ? pts : 0, frames);
    at += take;
    const int64_t start = clock;
    clock += step;
    int64_t end = clock;
    if (end - start > AudioTimeline::kLongestWindowTicks)
      end = start + AudioTimeline::kLongestWindowTicks;
    const int64_t n = std::min(timeline.advance(end - start), room);
    timeline.place(start, end, n, frames, pcm.data(), decode);
  }
  while (!timeline.drained(frames) && timeline.flush(frames, pcm.data(), room, decode) > 0) {
  }
  return 0;
}
