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

// What the format chunk says, the extensible format's sub-format taken as
// the tag.
struct FormatChunk {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  uint32_t rate = 0;
};

// Reads the format chunk at `at` (its header) of `size` bytes; empty, or why
// it cannot be read.
std::string readFormatChunk(int fd, off_t at, uint32_t size, FormatChunk* format) {
  uint8_t fmt[40] = {};
  if (size < 16 || !readAt(fd, fmt, size < 40 ? size : 40, at + 8))
    return "the WAV file's format chunk is cut short";
  format->tag = le16(fmt);
  format->channels = le16(fmt + 2);
  format->rate = le32(fmt + 4);
  format->blockAlign = le16(fmt + 12);
  format->bits = le16(fmt + 14);
  if (format->tag == kFormatExtensible) {
    if (size < 40) return "the WAV file's extensible format chunk is cut short";
    format->tag = le16(fmt + 24);  // the sub-format GUID starts with the plain tag
  }
  return {};
}

// Walks the chunks after the RIFF header up to the data chunk, reading the
// format chunk on the way. Empty, with *dataStart where the sound begins,
// or why the file cannot be read.
std::string findSound(int fd, off_t fileBytes, FormatChunk* format, off_t* dataStart) {
  bool haveFormat = false;
  for (off_t at = 12;;) {
    uint8_t chunk[8];
    if (at + 8 > fileBytes || !readAt(fd, chunk, 8, at))
      return haveFormat ? "the WAV file holds no sound (no data chunk)"
                        : "the WAV file has no format chunk";
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      const std::string why = readFormatChunk(fd, at, size, format);
      if (!why.empty()) return why;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return "the WAV file's sound comes before its format chunk";
      *dataStart = at + 8;
      return {};
    }
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
}

// The sample type of a format this reader takes; empty, or why not.
std::string sampleTypeOf(const FormatChunk& f, SampleType* type) {
  if (f.tag == kFormatPcm && f.bits == 8)
    *type = SampleType::U8;
  else if (f.tag == kFormatPcm && f.bits == 16)
    *type = SampleType::S16;
  else if (f.tag == kFormatPcm && f.bits == 24)
    *type = SampleType::S24;
  else if (f.tag == kFormatPcm && f.bits == 32)
    *type = SampleType::S32;
  else if (f.tag == kFormatFloat && f.bits == 32)
    *type = SampleType::F32;
  else if (f.tag == kFormatPcm || f.tag == kFormatFloat)
    return "WAV files of " + std::to_string(f.bits) + "-bit samples cannot be read";
  else
    return "the WAV file is compressed (format " + std::to_string(f.tag) +
           "); only PCM can be read";
  return {};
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

  FormatChunk format;
  off_t dataStart = 0;
  std::string why = findSound(m_fd, fileBytes, &format, &dataStart);
  if (why.empty()) why = sampleTypeOf(format, &m_format.type);
  if (!why.empty()) return fail(why);
  uint32_t declared = 0;
  {
    uint8_t size[4];
    readAt(m_fd, size, 4, dataStart - 4);
    declared = le32(size);
  }
  if (format.channels != 1 && format.channels != 2)
    return fail("the WAV file has " + std::to_string(format.channels) +
                " channels; only mono and stereo can go on a CD");
  if (format.rate < 1000 || format.rate > 768000)
    return fail("the WAV file's sample rate of " + std::to_string(format.rate) +
                " Hz is not a real one");
  m_format.rate = format.rate;
  m_format.channels = format.channels;
  if (format.blockAlign != m_format.bytesPerFrame())
    return fail("the WAV file's header contradicts itself (block size " +
                std::to_string(format.blockAlign) + ")");

  // A size beyond the file, or one a streaming writer left open, means: to
  // the end of the file.
  int64_t dataBytes = fileBytes - dataStart;
  if (declared != 0 && declared != 0xFFFFFFFFu && declared < dataBytes) dataBytes = declared;
  m_frames = dataBytes / format.blockAlign;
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
