// SPDX-License-Identifier: GPL-2.0-or-later
// MPEG audio reading for the CD burner.
#include "burner/Mp3FileReader.h"

#include <mpg123.h>

#include <mutex>

namespace brivane::burner {

// The handle is freed here unless fail already freed it and set it to null.
Mp3FileReader::~Mp3FileReader() {
  if (m_handle) {
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
  }
}

// Nulling the handle makes a later read return -1 and keeps the destructor from freeing it a
// second time.
bool Mp3FileReader::fail(const std::string& why) {
  m_error = m_path + ": " + why;
  if (m_handle) {
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
    m_handle = nullptr;
  }
  return false;
}

bool Mp3FileReader::open(const std::string& path) {
  // call_once runs mpg123_init once per process, even when readers open on several threads.
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  m_path = path;
  int err = MPG123_OK;
  m_handle = mpg123_new(nullptr, &err);
  if (!m_handle) return fail(mpg123_plain_strerror(err));
  // MPG123_QUIET keeps the library from printing; its errors reach the caller only through
  // m_error.
  mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every rate the decoder knows, as 16-bit samples in the file's channels:
  // the rate conversion is ours.
  mpg123_format_none(m_handle);
  // After format_none clears every output format, only signed 16-bit is allowed, at each rate the
  // library lists and in mono or stereo, so the decoder never converts the encoding.
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(m_handle, path.c_str()) != MPG123_OK) return fail(mpg123_strerror(m_handle));
  long rate = 0;
  int channels = 0, encoding = 0;
  // getformat has to find the first frame, so a failure here means the file holds no MPEG audio.
  if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK)
    return fail("not an MP3 file (no MPEG audio found)");
  // Scanning reads through the whole file so that mpg123_length is exact rather than estimated;
  // open therefore takes time in proportion to the file.
  if (mpg123_scan(m_handle) != MPG123_OK) return fail(mpg123_strerror(m_handle));
  const off_t length = mpg123_length(m_handle);
  if (length <= 0) return fail("not an MP3 file (no MPEG audio found)");
  m_format.rate = static_cast<uint32_t>(rate);
  m_format.channels = static_cast<uint32_t>(channels);
  m_format.type = SampleType::S16;
  m_frames = length;
  return true;
}

long Mp3FileReader::read(uint8_t* out, size_t maxFrames) {
  if (!m_handle) return -1;
  // With S16 output, one frame is 2 * channels bytes: 4 for stereo.
  const size_t frameBytes = m_format.bytesPerFrame();
  size_t got = 0;
  const size_t bytes = maxFrames * frameBytes;
  int idle = 0;
  // mpg123_read may return fewer bytes than asked, for example at frame boundaries, so it is
  // called until the buffer is full or the stream ends.
  while (got < bytes) {
    size_t done = 0;
    int r = mpg123_read(m_handle, out + got, bytes - got, &done);
    got += done;
    if (r == MPG123_DONE) break;
    // A decoder that neither ends nor gives samples would keep us here.
    if (r == MPG123_OK && done == 0 && ++idle > 64) break;
    // A format change is accepted only if the rate and channels stay the same, because format()
    // and frames() were fixed at open.
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(m_handle, &rate, &channels, &encoding);
      if (static_cast<uint32_t>(rate) != m_format.rate ||
          static_cast<uint32_t>(channels) != m_format.channels) {
        m_error = m_path + ": the sound changes its rate or channels part way through";
        return -1;
      }
      continue;
    }
    if (r != MPG123_OK) {
      m_error = m_path + ": " + mpg123_strerror(m_handle);
      return -1;
    }
  }
  // Integer division drops bytes of an incomplete trailing frame. Once MPG123_DONE arrives with
  // nothing new, the call returns 0.
  return static_cast<long>(got / frameBytes);
}

}  // namespace brivane::burner
