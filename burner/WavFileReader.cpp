// SPDX-License-Identifier: GPL-2.0-or-later
// RIFF WAVE reading for the CD burner.
#include "burner/WavFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brivane::burner {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

bool readAt(int fd, void* to, size_t size, off_t at) {
  auto* p = static_cast<uint8_t*>(to);
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= static_cast<size_t>(n), at += n;
  }
  return true;
}

}  // namespace

uint32_t PcmFormat::bytesPerFrame() const {
  switch (type) {
    case SampleType::U8:
      return channels;
    case SampleType::S16:
      return 2 * channels;
    case SampleType::S24:
      return 3 * channels;
    case SampleType::S32:
    case SampleType::F32:
      return 4 * channels;
  }
  return 0;
}

WavFileReader::~WavFileReader() {
  if (m_fd >= 0) ::close(m_fd);
}

bool WavFileReader::looksLikeWav(const uint8_t* head, size_t size) {
  return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool WavFileReader::fail(const std::string& why) {
  m_error = m_path + ": " + why;
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  return false;
}

bool WavFileReader::open(const std::string& path) {
  m_path = path;
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  const off_t fileBytes = st.st_size;
  uint8_t head[12];
  if (!readAt(m_fd, head, sizeof head, 0) || !looksLikeWav(head, sizeof head))
    return fail("not a WAV file");

  bool haveFormat = false;
  uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  off_t at = 12;
  for (;;) {
    uint8_t chunk[8];
    if (at + 8 > fileBytes || !readAt(m_fd, chunk, 8, at))
      return fail(haveFormat ? "the WAV file holds no sound (no data chunk)"
                             : "the WAV file has no format chunk");
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[40] = {};
      if (size < 16 || !readAt(m_fd, fmt, size < 40 ? size : 40, at + 8))
        return fail("the WAV file's format chunk is cut short");
      tag = le16(fmt);
      channels = le16(fmt + 2);
      rate = le32(fmt + 4);
      blockAlign = le16(fmt + 12);
      bits = le16(fmt + 14);
      if (tag == kFormatExtensible) {
        if (size < 40) return fail("the WAV file's extensible format chunk is cut short");
        tag = le16(fmt + 24);  // the sub-format GUID starts with the plain tag
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return fail("the WAV file's sound comes before its format chunk");
      at += 8;
      break;
    }
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
  const off_t dataStart = at;
  uint32_t declared = 0;
  {
    uint8_t size[4];
    readAt(m_fd, size, 4, dataStart - 4);
    declared = le32(size);
  }

  if (tag == kFormatPcm && bits == 8)
    m_format.type = SampleType::U8;
  else if (tag == kFormatPcm && bits == 16)
    m_format.type = SampleType::S16;
  else if (tag == kFormatPcm && bits == 24)
    m_format.type = SampleType::S24;
  else if (tag == kFormatPcm && bits == 32)
    m_format.type = SampleType::S32;
  else if (tag == kFormatFloat && bits == 32)
    m_format.type = SampleType::F32;
  else if (tag == kFormatPcm || tag == kFormatFloat)
    return fail("WAV files of " + std::to_string(bits) + "-bit samples cannot be read");
  else
    return fail("the WAV file is compressed (format " + std::to_string(tag) +
                "); only PCM can be read");
  if (channels != 1 && channels != 2)
    return fail("the WAV file has " + std::to_string(channels) +
                " channels; only mono and stereo can go on a CD");
  if (rate < 1000 || rate > 768000)
    return fail("the WAV file's sample rate of " + std::to_string(rate) + " Hz is not a real one");
  m_format.rate = rate;
  m_format.channels = channels;
  if (blockAlign != m_format.bytesPerFrame())
    return fail("the WAV file's header contradicts itself (block size " +
                std::to_string(blockAlign) + ")");

  // A size beyond the file, or one a streaming writer left open, means: to
  // the end of the file.
  int64_t dataBytes = fileBytes - dataStart;
  if (declared != 0 && declared != 0xFFFFFFFFu && declared < dataBytes) dataBytes = declared;
  m_frames = dataBytes / blockAlign;
  m_framesLeft = m_frames;
  if (::lseek(m_fd, dataStart, SEEK_SET) < 0) return fail(std::strerror(errno));
  return true;
}

long WavFileReader::read(uint8_t* out, size_t maxFrames) {
  if (m_fd < 0) return -1;
  const size_t frameBytes = m_format.bytesPerFrame();
  size_t want = maxFrames;
  if (static_cast<int64_t>(want) > m_framesLeft) want = static_cast<size_t>(m_framesLeft);
  size_t bytes = want * frameBytes;
  size_t got = 0;
  while (got < bytes) {
    ssize_t n = ::read(m_fd, out + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_error = m_path + ": " + std::strerror(errno);
      return -1;
    }
    if (n == 0) break;  // the file shrank under us: what is there is all
    got += static_cast<size_t>(n);
  }
  const long frames = static_cast<long>(got / frameBytes);
  m_framesLeft = frames < static_cast<long>(want) ? 0 : m_framesLeft - frames;
  return frames;
}

}  // namespace brivane::burner
