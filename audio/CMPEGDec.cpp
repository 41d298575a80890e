// SPDX-License-Identifier: GPL-2.0-or-later
// MPEG audio frame decoder: one whole frame in, 1152 stereo sample frames out.
#include "audio/CMPEGDec.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

namespace brivane {

namespace {

constexpr int kFrameSamples = 1152;

void initLibraryOnce() {
  // Needed by libmpg123 before 1.27 and harmless after.
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

CMPEGDec::~CMPEGDec() {
  if (m_handle) mpg123_delete(m_handle);
}

bool CMPEGDec::init() {
  initLibraryOnce();
  if (m_handle) {
    mpg123_delete(m_handle);
    m_handle = nullptr;
  }
  int error = MPG123_OK;
  m_handle = mpg123_new(nullptr, &error);
  if (!m_handle) return false;
  // Whole frames are handed over one at a time, so the parser needs no look
  // ahead; every frame is audio (no gapless trimming, no info-frame skipping),
  // and the output stays 16-bit at the stream's own rate and channel count.
  mpg123_param(m_handle, MPG123_FLAGS,
               MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME | MPG123_SKIP_ID3V2, 0);
  mpg123_param(m_handle, MPG123_RESYNC_LIMIT, 0, 0);
  mpg123_format_none(m_handle);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  m_rejected = 0;
  if (!openFeed()) {
    mpg123_delete(m_handle);
    m_handle = nullptr;
    return false;
  }
  return true;
}

bool CMPEGDec::openFeed() { return mpg123_open_feed(m_handle) == MPG123_OK; }

void CMPEGDec::restartFeed() {
  mpg123_close(m_handle);
  openFeed();
}

bool CMPEGDec::decodeFrame(int16_t* out, const uint8_t* frameBytes, int frameLength) {
  if (!m_handle || frameLength < 4) {
    ++m_rejected;
    return false;
  }
  if (mpg123_feed(m_handle, frameBytes, static_cast<size_t>(frameLength)) != MPG123_OK) {
    ++m_rejected;
    restartFeed();
    return false;
  }
  off_t num = 0;
  unsigned char* audio = nullptr;
  size_t bytes = 0;
  int rc = mpg123_decode_frame(m_handle, &num, &audio, &bytes);
  // The first frame, and any frame that changes rate or channels, announces
  // the new format before it gives its samples.
  for (int i = 0; rc == MPG123_NEW_FORMAT && i < 2; ++i)
    rc = mpg123_decode_frame(m_handle, &num, &audio, &bytes);
  long rate = 0;
  int channels = 0, encoding = 0;
  if (rc != MPG123_OK || !audio ||
      mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK) {
    ++m_rejected;
    restartFeed();
    return false;
  }
  const size_t stereoBytes = kFrameSamples * 4;
  const size_t monoBytes = kFrameSamples * 2;
  if (channels == 2 && bytes == stereoBytes) {
    std::memcpy(out, audio, stereoBytes);
    return true;
  }
  if (channels == 1 && bytes == monoBytes) {
    std::memcpy(m_mono, audio, monoBytes);
    for (int i = 0; i < kFrameSamples; ++i) out[2 * i] = out[2 * i + 1] = m_mono[i];
    return true;
  }
  // A layer I frame (384 samples) or anything else of a size the time line
  // does not count: keep what fits and leave the rest as it was.
  const size_t frameBytesOut = static_cast<size_t>(channels) * 2;
  const size_t samples = frameBytesOut ? bytes / frameBytesOut : 0;
  for (size_t i = 0; i < samples && i < static_cast<size_t>(kFrameSamples); ++i) {
    const int16_t* s = reinterpret_cast<const int16_t*>(audio) + i * channels;
    out[2 * i] = s[0];
    out[2 * i + 1] = channels == 2 ? s[1] : s[0];
  }
  return true;
}

}  // namespace brivane
