// SPDX-License-Identifier: GPL-2.0-or-later
// libmp3enlib.so: the BladeEnc-style MP3 stream interface over LAME.
#include "audio/mp3enlib/mp3enlib.h"

#include <lame/lame.h>

#include <cstdio>
#include <mutex>
#include <vector>

#define BE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Frames of 1152 samples (576 at the lower rates) are LAME's unit; handing it
// a few at once keeps the per-call cost of the caller's pipeline low.
constexpr uint32_t kFramesPerChunk = 4;
constexpr uint32_t kMaxStreams = 64;

struct Slot {
  lame_t lame = nullptr;
  uint32_t chunkFrames = 0;
  uint32_t outputBytes = 0;
  bool infoTag = false;
};

std::mutex g_lock;
Slot g_slots[kMaxStreams];

// Handles are table index + 1, so 0 never names a stream.
Slot* slotOf(BeStream stream) {
  if (stream == 0 || stream > kMaxStreams) return nullptr;
  Slot* s = &g_slots[stream - 1];
  return s->lame ? s : nullptr;
}

bool isMpeg1Rate(uint32_t hz) { return hz == 32000 || hz == 44100 || hz == 48000; }
bool isMpeg2Rate(uint32_t hz) { return hz == 16000 || hz == 22050 || hz == 24000; }
bool isMpeg25Rate(uint32_t hz) { return hz == 8000 || hz == 11025 || hz == 12000; }

// The MP3 rate: the asked resample rate, else the input rate moved by whole
// octaves into the family of the asked MPEG version, so that no fractional
// resampling happens and the sound keeps its speed and pitch.
uint32_t outputRate(const BeConfig& c) {
  if (c.resampleRateHz != 0) return c.resampleRateHz;
  uint32_t in = c.sampleRateHz;
  if (c.mpegVersion == BE_MPEG2) {
    if (isMpeg1Rate(in)) return in / 2;
    return in;  // already an MPEG-2 (or 2.5) rate, or left to LAME
  }
  if (isMpeg2Rate(in)) return in * 2;
  if (isMpeg25Rate(in)) return in * 4;
  return in;
}

MPEG_mode lameMode(uint32_t mode) {
  switch (mode) {
    case BE_MODE_STEREO:
      return STEREO;
    case BE_MODE_JSTEREO:
      return JOINT_STEREO;
    case BE_MODE_DUAL_CHANNEL:
      return DUAL_CHANNEL;
    default:
      return MONO;
  }
}

int clampInt(uint32_t v, int lo, int hi) {
  if (v > static_cast<uint32_t>(hi)) return hi;
  int i = static_cast<int>(v);
  return i < lo ? lo : i;
}

lame_t configure(const BeConfig& c, uint32_t* status) {
  *status = BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (c.sampleRateHz == 0 || c.mode > BE_MODE_MONO || c.mpegVersion > BE_MPEG2) return nullptr;
  lame_t l = lame_init();
  if (!l) return nullptr;
  uint32_t outHz = outputRate(c);
  bool lowRates = outHz < 32000;
  int maxKbps = lowRates ? 160 : 320;
  lame_set_in_samplerate(l, static_cast<int>(c.sampleRateHz));
  lame_set_out_samplerate(l, static_cast<int>(outHz));
  lame_set_num_channels(l, 2);
  lame_set_mode(l, lameMode(c.mode));
  // Presets count from 1 so that the program's usual 4 is LAME's standard
  // algorithm quality 3, which is also quicker than LAME's 4.
  lame_set_quality(l, clampInt(c.qualityPreset, 1, 10) - 1);
  lame_set_emphasis(l, c.emphasis ? 1 : 0);
  lame_set_extension(l, c.privateBit ? 1 : 0);
  lame_set_error_protection(l, c.crc ? 1 : 0);
  lame_set_copyright(l, c.copyright ? 1 : 0);
  lame_set_original(l, c.original ? 1 : 0);
  lame_set_bWriteVbrTag(l, c.writeInfoTag ? 1 : 0);
  lame_set_write_id3tag_automatic(l, 0);  // the INFO frame must stay first in the file
  if (c.vbr) {
    lame_set_VBR(l, vbr_default);
    lame_set_VBR_q(l, clampInt(c.vbrQuality, 0, 9));
    if (c.bitrateKbps) lame_set_VBR_min_bitrate_kbps(l, clampInt(c.bitrateKbps, 8, maxKbps));
    if (c.maxBitrateKbps) lame_set_VBR_max_bitrate_kbps(l, clampInt(c.maxBitrateKbps, 8, maxKbps));
  } else {
    lame_set_VBR(l, vbr_off);
    lame_set_brate(l, clampInt(c.bitrateKbps ? c.bitrateKbps : 128, 8, maxKbps));
  }
  // The psychoacoustic model field has no counterpart: LAME has one model.
  if (lame_init_params(l) < 0) {
    lame_close(l);
    return nullptr;
  }
  *status = BE_ERR_SUCCESSFUL;
  return l;
}

}  // namespace

BE_EXPORT uint32_t beInitStream(const BeConfig* config, uint32_t* chunkFrames,
                                uint32_t* outputBytes, BeStream* stream) {
  if (!config || !chunkFrames || !outputBytes || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (config->kind != BE_CONFIG_EXTENDED || config->version != BE_CONFIG_VERSION ||
      config->sizeBytes != BE_CONFIG_BYTES)
    return BE_ERR_INVALID_FORMAT;
  uint32_t status = 0;
  lame_t l = configure(*config, &status);
  if (!l) return status;
  std::lock_guard<std::mutex> guard(g_lock);
  for (uint32_t i = 0; i < kMaxStreams; ++i) {
    Slot& s = g_slots[i];
    if (s.lame) continue;
    s.lame = l;
    // The frame size counts output samples; the chunk counts input frames.
    uint64_t frame = static_cast<uint64_t>(lame_get_framesize(l));
    uint64_t inFrame =
        frame * config->sampleRateHz / static_cast<uint64_t>(lame_get_out_samplerate(l));
    s.chunkFrames = static_cast<uint32_t>((inFrame ? inFrame : 1152) * kFramesPerChunk);
    // LAME's own bound for a buffer of n samples: 1.25 n + 7200 bytes.
    s.outputBytes = s.chunkFrames + s.chunkFrames / 4 + 7200;
    s.infoTag = config->writeInfoTag != 0;
    *chunkFrames = s.chunkFrames;
    *outputBytes = s.outputBytes;
    *stream = i + 1;
    return BE_ERR_SUCCESSFUL;
  }
  lame_close(l);
  return BE_ERR_NO_MORE_HANDLES;
}

BE_EXPORT uint32_t beEncodeChunk(BeStream stream, uint32_t sampleCount, const int16_t* samples,
                                 uint8_t* output, uint32_t* written) {
  if (!written) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  *written = 0;
  Slot* s = slotOf(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  if (sampleCount / 2 > s->chunkFrames) return BE_ERR_BUFFER_TOO_SMALL;
  if (sampleCount < 2) return BE_ERR_SUCCESSFUL;
  int n = lame_encode_buffer_interleaved(s->lame, const_cast<short*>(samples),
                                         static_cast<int>(sampleCount / 2), output,
                                         static_cast<int>(s->outputBytes));
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  *written = static_cast<uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

BE_EXPORT uint32_t beDeinitStream(BeStream stream, uint8_t* output, uint32_t* written) {
  if (!written) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  *written = 0;
  Slot* s = slotOf(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  int n = lame_encode_flush(s->lame, output, static_cast<int>(s->outputBytes));
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  *written = static_cast<uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

BE_EXPORT uint32_t beCloseStream(BeStream stream) {
  std::lock_guard<std::mutex> guard(g_lock);
  Slot* s = slotOf(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  lame_close(s->lame);
  *s = Slot{};
  return BE_ERR_SUCCESSFUL;
}

BE_EXPORT uint32_t beWriteInfoTag(BeStream stream, const char* fileName) {
  Slot* s = slotOf(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  if (!s->infoTag) return BE_ERR_SUCCESSFUL;
  if (!fileName) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  std::vector<unsigned char> frame(2880);
  size_t n = lame_get_lametag_frame(s->lame, frame.data(), frame.size());
  if (n > frame.size()) {
    frame.resize(n);
    n = lame_get_lametag_frame(s->lame, frame.data(), frame.size());
  }
  if (n == 0) return BE_ERR_SUCCESSFUL;  // LAME decided against a tag
  FILE* f = std::fopen(fileName, "r+b");
  if (!f) return BE_ERR_FILE;
  bool ok = std::fwrite(frame.data(), 1, n, f) == n;
  ok = std::fclose(f) == 0 && ok;
  return ok ? BE_ERR_SUCCESSFUL : BE_ERR_FILE;
}
