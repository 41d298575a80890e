// SPDX-License-Identifier: GPL-2.0-or-later
// Sound files to CD audio.
#include "burner/CdAudioDecoder.h"

#include <fcntl.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "burner/CdAudio.h"
#include "burner/Mp3FileReader.h"
#include "burner/WavFileReader.h"

namespace brivane::burner {

namespace {

// This is how many frames are read from the source per chunk, and it sets the sizes of m_raw and
// m_stereo.
constexpr size_t kChunkFrames = 16384;

int32_t s24(const uint8_t* p) {
  // The three little-endian bytes go into the top 24 bits of a word, and the arithmetic shift
  // right by 8 sign-extends them: FF FF FF gives 0xFFFFFF00, which becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 24) >>
         8;
}
int32_t s32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}
int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// One sample of the file at p as 16 bits, rounded to nearest.
int16_t sampleToS16(SampleType type, const uint8_t* p) {
  switch (type) {
    case SampleType::U8:
      // Unsigned 8-bit audio has 128 as its zero: 0 maps to -32768 and 255 maps to 32512.
      return static_cast<int16_t>((p[0] - 128) * 256);
    case SampleType::S16:
      return static_cast<int16_t>(p[0] | p[1] << 8);
    case SampleType::S24:
      // Adding half of 256 before the shift rounds to nearest. The top value 8388607 gives 32768,
      // which is clamped to 32767.
      return clamp16((static_cast<int64_t>(s24(p)) + 128) >> 8);
    case SampleType::S32:
      // Adding half of 65536 before the shift rounds 32-bit samples to nearest in the same way.
      return clamp16((static_cast<int64_t>(s32(p)) + 32768) >> 16);
    case SampleType::F32: {
      float f;
      std::memcpy(&f, p, 4);
      if (std::isnan(f)) return 0;
      // Clamping to ±2 keeps the product inside lrint's range, and NaN becomes silence. For
      // example, 1.0 gives 32768, which saturates to 32767.
      return clamp16(std::lrint(std::clamp(f, -2.0f, 2.0f) * 32768.0f));
    }
  }
  // This is reached only for a type value outside the enumerators.
  return 0;
}

float sampleToFloat(SampleType type, const uint8_t* p) {
  switch (type) {
    case SampleType::U8:
      return static_cast<float>(p[0] - 128) / 128.0f;
    case SampleType::S16:
      return static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8)) / 32768.0f;
    case SampleType::S24:
      return static_cast<float>(s24(p)) / 8388608.0f;
    case SampleType::S32:
      // The division is done in double, so the whole int32 value takes part before it is narrowed
      // to float.
      return static_cast<float>(s32(p) / 2147483648.0);
    case SampleType::F32: {
      float f;
      std::memcpy(&f, p, 4);
      return std::isnan(f) ? 0.0f : f;
    }
  }
  return 0;
}

// The size of one sample is the frame size of a one-channel format, so PcmFormat remains the only
// place that defines sample sizes.
size_t bytesPerSample(SampleType type) {
  PcmFormat f;
  f.type = type;
  f.channels = 1;
  return f.bytesPerFrame();
}

// Mono or stereo samples of any type as interleaved stereo: a mono sample
// goes to both channels.
template <class T, class Convert>
void toStereo(const PcmFormat& f, const uint8_t* p, long frames, T* out, Convert convert) {
  const size_t step = bytesPerSample(f.type);
  for (long i = 0; i < frames; ++i) {
    const T left = convert(f.type, p);
    p += step;
    T right = left;
    if (f.channels == 2) {
      right = convert(f.type, p);
      p += step;
    }
    out[2 * i] = left;
    out[2 * i + 1] = right;
  }
}

}  // namespace

CdAudioDecoder::CdAudioDecoder() = default;

CdAudioDecoder::~CdAudioDecoder() {
  if (m_soxr) soxr_delete(m_soxr);
}

bool CdAudioDecoder::open(const std::string& path) {
  // The first 12 bytes are enough to recognise a WAV header. A read error (-1) or an empty file
  // skips the WAV test and goes to the MP3 reader.
  uint8_t head[12] = {};
  ssize_t got = 0;
  {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      m_error = path + ": " + std::strerror(errno);
      return false;
    }
    got = ::read(fd, head, sizeof head);
    ::close(fd);
  }
  if (got > 0 && WavFileReader::looksLikeWav(head, static_cast<size_t>(got))) {
    auto wav = std::make_unique<WavFileReader>();
    if (!wav->open(path)) {
      m_error = wav->error();
      return false;
    }
    m_source = std::move(wav);
  } else {
    auto mp3 = std::make_unique<Mp3FileReader>();
    if (!mp3->open(path)) {
      m_error = path + ": neither a WAV file nor MPEG audio (MP3)";
      return false;
    }
    m_source = std::move(mp3);
  }
  const PcmFormat& f = m_source->format();
  // The length is converted to CD frames and rounded to nearest. For example, 48000 frames at
  // 48000 Hz gives (48000*44100+24000)/48000 = 44100.
  m_expected = (m_source->frames() * kCdRate + f.rate / 2) / f.rate;
  m_raw.resize(kChunkFrames * f.bytesPerFrame());
  if (f.rate != kCdRate) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    // Dither would make the same file burn differently each time it is
    // decoded; the rounding noise of a rate change is far below hearing.
    io.flags |= SOXR_NO_DITHER;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t err = nullptr;
    // Two channels are used because every input is made stereo first. The input is float and the
    // output is interleaved int16, so soxr writes straight into the caller's buffer.
    m_soxr = soxr_create(f.rate, kCdRate, 2, &err, &io, &quality, nullptr);
    if (!m_soxr) {
      m_error = path + ": cannot convert the sample rate (" + (err ? err : "?") + ")";
      return false;
    }
    m_stereo.resize(kChunkFrames * 2);
  }
  return true;
}

long CdAudioDecoder::convertDirect(int16_t* out, size_t maxFrames) {
  const PcmFormat& f = m_source->format();
  // Without resampling, one input frame gives one output frame. Capping the read at maxFrames
  // therefore keeps out from overrunning, and capping it at kChunkFrames keeps m_raw from
  // overrunning.
  long frames = m_source->read(m_raw.data(), std::min(maxFrames, kChunkFrames));
  if (frames < 0) {
    m_error = m_source->error();
    return -1;
  }
  if (f.type == SampleType::S16 && f.channels == 2) {
    // Input that is already 16-bit stereo is in CD layout and is copied as is, 4 bytes per frame.
    std::memcpy(out, m_raw.data(), static_cast<size_t>(frames) * 4);
    return frames;
  }
  toStereo(f, m_raw.data(), frames, out, sampleToS16);
  return frames;
}

// This refills m_stereo with one chunk and restarts m_stereoUsed. A read of zero frames marks the
// source as ended, which switches read() to draining.
long CdAudioDecoder::readSource() {
  const PcmFormat& f = m_source->format();
  long frames = m_source->read(m_raw.data(), kChunkFrames);
  if (frames < 0) {
    m_error = m_source->error();
    return -1;
  }
  toStereo(f, m_raw.data(), frames, m_stereo.data(), sampleToFloat);
  m_stereoFrames = static_cast<size_t>(frames);
  m_stereoUsed = 0;
  if (frames == 0) m_sourceEnded = true;
  return frames;
}

// Pending input is fed to soxr, and m_stereo is refilled only once soxr has taken all of it. After
// the source ends, null input drains what soxr holds. The function returns as soon as any frames
// come out, and returns 0 forever once a drain call yields none.
long CdAudioDecoder::read(int16_t* out, size_t maxFrames) {
  if (!m_source) return -1;
  if (!m_soxr) return convertDirect(out, maxFrames);
  while (!m_flushed) {
    if (m_stereoUsed == m_stereoFrames && !m_sourceEnded && readSource() < 0) return -1;
    size_t used = 0, made = 0;
    soxr_error_t err;
    if (m_sourceEnded)  // no input: the resampler gives out what it holds
      err = soxr_process(m_soxr, nullptr, 0, nullptr, out, maxFrames, &made);
    else
      err = soxr_process(m_soxr, m_stereo.data() + 2 * m_stereoUsed, m_stereoFrames - m_stereoUsed,
                         &used, out, maxFrames, &made);
    if (err) {
      m_error = std::string("sample rate conversion failed: ") + err;
      return -1;
    }
    m_stereoUsed += used;
    if (m_sourceEnded && made == 0) m_flushed = true;
    // When soxr takes input but gives nothing yet (its start-up delay), the loop feeds it more.
    if (made > 0) return static_cast<long>(made);
  }
  return 0;
}

int64_t CdAudioDecoder::playSeconds(const std::string& path, std::string* error) {
  CdAudioDecoder decoder;
  if (!decoder.open(path)) {
    if (error) *error = decoder.error();
    return -1;
  }
  // The seconds are truncated: 3*44100+1 frames gives 3.
  return decoder.expectedFrames() / kCdRate;
}

}  // namespace brivane::burner
