// SPDX-License-Identifier: GPL-2.0-or-later
// RIFF WAVE writing with a header that always matches the samples on disk.
#include "audio/WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/StringTable.h"
#include "platform/UserMessages.h"

namespace brivane {

namespace {

constexpr uint32_t kCannotCreateOutput = 299;

void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Writes all of size bytes at the current position; false on the first
// failure (errno tells why). A short write on a full disk counts as failure.
bool writeAll(int fd, const unsigned char* p, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

WavWriter::~WavWriter() { close(); }

void WavWriter::setStereo16(uint32_t rateHz) {
  setFormatTag(1);
  setChannels(2);
  setBlockAlign(4);
  setBitsPerSample(16);
  setSampleRate(rateHz);
  setByteRate(4 * rateHz);
}

bool WavWriter::open(const std::string& path, ExistingFile existing) {
  if (isOpen()) close();
  m_lastError.clear();
  if (!m_file.open(path, existing)) {
    m_lastError = m_file.error();
    platform::userMessages().warning(formatText(kCannotCreateOutput, path) + " (" + m_lastError +
                                     ")");
    return false;
  }
  m_fd = m_file.fd();
  m_path = path;
  m_dataBytes = 0;
  m_headerDataBytes = 0;
  m_headerDirty = true;
  if (!m_file.seekable()) {
    // Nothing can be rewritten later: say the length is unknown, as other
    // programs writing WAV to a pipe do.
    if (!writeHeader()) return false;
    m_headerDirty = false;
    return true;
  }
  return writeHeader();
}

bool WavWriter::write(const void* bytes, size_t size) {
  if (!isOpen()) return false;
  const bool streaming = !m_file.seekable();
  if (!streaming && m_dataBytes + static_cast<uint64_t>(size) > m_maxDataBytes) {
    m_lastError = "the file would pass the 4 GB size a WAV header can describe";
    return false;
  }
  // The header follows the data, never leads it, and never falls more than
  // a second behind: whatever stops the process between the block and the
  // header, the sizes on disk count only samples that are there and miss at
  // most the last second of them. So the header catches up before a block
  // that would leave more than a second uncounted, not after it.
  const uint64_t oneSecond = m_byteRate ? m_byteRate : 192000;
  if (!streaming && m_dataBytes + uint64_t{size} - m_headerDataBytes > oneSecond &&
      m_dataBytes != m_headerDataBytes && !writeHeader())
    return false;
  if (!writeAll(m_fd, static_cast<const unsigned char*>(bytes), size)) {
    m_lastError = std::strerror(errno);
    if (streaming) return false;
    // Drop the part of the block that did reach the disk, so the file holds
    // exactly the samples its header will count.
    off_t good = static_cast<off_t>(kHeaderBytes) + m_dataBytes;
    if (::ftruncate(m_fd, good) != 0) {
      // Nothing more can be done; the header still counts only whole blocks.
    }
    ::lseek(m_fd, good, SEEK_SET);
    return false;
  }
  if (streaming) {
    m_dataBytes = static_cast<uint32_t>(m_dataBytes + size);  // only a count: may wrap
    return true;
  }
  m_dataBytes += static_cast<uint32_t>(size);
  m_headerDirty = true;
  return true;
}

bool WavWriter::close() {
  if (!isOpen()) return true;
  bool ok = true;
  if (m_headerDirty && m_file.seekable()) ok = writeHeader();  // pwrite keeps the position
  if (!m_file.commit()) {
    if (ok) m_lastError = m_file.error();
    ok = false;
  }
  m_fd = -1;
  return ok;
}

void WavWriter::abandon() {
  m_file.discard();
  m_fd = -1;
}

bool WavWriter::writeHeader() {
  const bool streaming = !m_file.seekable();
  unsigned char h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, streaming ? kUnknownSize : m_dataBytes + 36);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put32(h + 16, 16);
  put16(h + 20, m_formatTag);
  put16(h + 22, m_channels);
  put32(h + 24, m_sampleRate);
  put32(h + 28, m_byteRate);
  put16(h + 32, m_blockAlign);
  put16(h + 34, m_bitsPerSample);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, streaming ? kUnknownSize : m_dataBytes);
  if (streaming) {
    if (!writeAll(m_fd, h, kHeaderBytes)) {
      m_lastError = "Error writing header";
      return false;
    }
    return true;
  }
  size_t done = 0;
  while (done < kHeaderBytes) {
    ssize_t n = ::pwrite(m_fd, h + done, kHeaderBytes - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_lastError = "Error writing header";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // open() leaves the position after the header for the samples.
  if (m_dataBytes == 0) ::lseek(m_fd, kHeaderBytes, SEEK_SET);
  m_headerDataBytes = m_dataBytes;
  m_headerDirty = false;
  return true;
}

}  // namespace brivane
