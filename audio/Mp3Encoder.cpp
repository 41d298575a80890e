// SPDX-License-Identifier: GPL-2.0-or-later
// The MP3 encoder binding: drives libmp3enlib.so and writes what it encodes.
#include "audio/Mp3Encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/StringTable.h"
#include "platform/Files.h"
#include "platform/UserMessages.h"

namespace brivane {

namespace {
// Identifier of the message in the string table that openFile() formats with the path when the
// output file cannot be opened.
constexpr uint32_t kCannotCreateOutput = 299;
}

// abandon() discards an uncommitted file (a file being replaced stays as it was) and closes the
// stream while m_close is still bound; unload() then clears the entry points and releases the
// library.
Mp3Encoder::~Mp3Encoder() {
  abandon();
  unload();
}

// Each settings flag is folded to 0 or 1 whatever nonzero value it holds, and a resampleRateHz of
// 0 is passed through for the encoder to choose.
BeConfig Mp3Encoder::makeConfig(const Mp3Settings& s, uint32_t pcmRateHz, const Mp3Rates& rates) {
  BeConfig c{};
  c.kind = BE_CONFIG_EXTENDED;
  c.version = BE_CONFIG_VERSION;
  c.sizeBytes = BE_CONFIG_BYTES;
  c.sampleRateHz = pcmRateHz;
  c.resampleRateHz = rates.resampleRateHz;
  c.mode = static_cast<uint32_t>(s.mode);
  c.bitrateKbps = rates.bitrateKbps;
  c.maxBitrateKbps = rates.maxBitrateKbps;
  c.qualityPreset = 4;
  c.mpegVersion = static_cast<uint32_t>(s.version);
  c.psyModel = 0;
  c.emphasis = s.emphasis != 0 ? 1 : 0;
  c.privateBit = 1;
  c.crc = 1;
  c.copyright = 1;
  c.original = 1;
  c.writeInfoTag = s.informationTag != 0 ? 1 : 0;
  c.vbr = s.variableBitRate != 0 ? 1 : 0;
  c.vbrQuality = rates.vbrQuality;
  return c;
}

bool Mp3Encoder::load(const Mp3Settings& settings, uint32_t pcmRateHz,
                      const std::string& libraryDir, const Mp3Rates& rates) {
  // Unloading first means a second load() never keeps entry points or a stream from the library
  // loaded before.
  unload();
  // With no libraryDir and a module directory of /opt/x, path becomes /opt/x/libmp3enlib.so; if no
  // file exists there, the bare name is left to the system's library search.
  std::string dir = libraryDir.empty() ? platform::moduleDirectory() : libraryDir;
  std::string path = dir.empty() ? "" : dir + "/" + kLibraryName;
  if (path.empty() || ::access(path.c_str(), F_OK) != 0) path = kLibraryName;  // system search
  if (!m_library.load(path)) {
    m_lastError = m_library.error();
    platform::userMessages().warning(std::string("File ") + kLibraryName + " cann't be loaded!\n" +
                                     m_lastError);
    return false;
  }
  // beWriteInfoTag is the one optional entry point: it is not checked below, and finish() skips
  // the INFO frame when it is null.
  m_init = reinterpret_cast<BeInitStreamFn>(m_library.symbol("beInitStream"));
  m_encode = reinterpret_cast<BeEncodeChunkFn>(m_library.symbol("beEncodeChunk"));
  m_deinit = reinterpret_cast<BeDeinitStreamFn>(m_library.symbol("beDeinitStream"));
  m_close = reinterpret_cast<BeCloseStreamFn>(m_library.symbol("beCloseStream"));
  m_writeInfoTag = reinterpret_cast<BeWriteInfoTagFn>(m_library.symbol("beWriteInfoTag"));
  if (!m_init || !m_encode || !m_deinit || !m_close) {
    m_lastError = path + " lacks the encoder's entry points";
    platform::userMessages().warning("The MP3 encoder cannot be used: " + m_lastError + ".");
    // A library without all four entry points is released, so no half-bound encoder is left
    // behind.
    unload();
    return false;
  }
  m_config = makeConfig(settings, pcmRateHz, rates);
  if (!startStream()) {
    platform::userMessages().warning("The MP3 encoder cannot be used: " + m_lastError + ".");
    unload();
    return false;
  }
  return true;
}

bool Mp3Encoder::startStream() {
  if (!m_init) return false;
  // Any stream still open is closed first, so calling this after finish() at a split, or twice,
  // leaves no stream handle behind.
  closeStream();
  m_status = m_init(&m_config, &m_chunkFrames, &m_outputBufferSize, &m_stream);
  // A chunk size of 0 counts as a refusal, since callers hand encode() blocks of chunkFrames()
  // frames.
  if (m_status != 0 || m_chunkFrames == 0) {
    m_lastError = "the MP3 encoder refused its settings (status " + std::to_string(m_status) + ")";
    return false;
  }
  m_streamOpen = true;
  // Sized to what beInitStream reports; encode() and finish() hand the library this buffer and
  // clamp the byte count it returns to its size.
  m_output.resize(m_outputBufferSize);
  return true;
}

bool Mp3Encoder::openFile(const std::string& path, ExistingFile existing) {
  // Discarding any previous uncommitted file first means m_fd, m_path and m_fileBytes describe
  // only this file.
  closeFile();
  if (!m_file.open(path, existing)) {
    m_lastError = m_file.error();
    platform::userMessages().warning(formatText(kCannotCreateOutput, path) + " (" + m_lastError +
                                     ")");
    return false;
  }
  m_fd = m_file.fd();
  m_path = path;
  m_fileBytes = 0;
  return true;
}

// m_fileBytes grows only once a whole call has been written; that is what a failure truncates back
// to. Example: 4096 bytes already written and 600 of 1000 taken before a failure cut the file back
// to 4096 and put the write position there.
bool Mp3Encoder::writeOut(const uint8_t* data, uint32_t size) {
  const uint8_t* p = data;
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(m_fd, p, left);
    // An interrupted write is retried; a write that takes no bytes counts as a full disk.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_lastError = n == 0 ? std::strerror(ENOSPC) : std::strerror(errno);
      // Keep the file ending on the last whole write.
      if (m_file.seekable() && ::ftruncate(m_fd, static_cast<off_t>(m_fileBytes)) == 0)
        ::lseek(m_fd, static_cast<off_t>(m_fileBytes), SEEK_SET);
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  m_fileBytes += size;
  return true;
}

int64_t Mp3Encoder::encode(const int16_t* block, uint32_t frames) {
  if (!m_streamOpen || m_fd < 0) {
    m_lastError = "the MP3 stream is closed";
    return -1;
  }
  uint32_t written = 0;
  // The library counts samples of both channels, so 1152 stereo frames are passed as 2304.
  m_status = m_encode(m_stream, 2 * frames, block, m_output.data(), &written);
  if (m_status != 0) {
    m_lastError = "the MP3 encoder failed (status " + std::to_string(m_status) + ")";
    // Only an encoder failure closes the stream; a failed file write leaves it open.
    closeStream();
    return -1;
  }
  if (written > m_output.size()) written = static_cast<uint32_t>(m_output.size());
  if (written && !writeOut(m_output.data(), written)) return -1;
  return written;
}

bool Mp3Encoder::finish() {
  // ok starts false when there is no stream or no file, yet the steps below still run, so the
  // stream is released and the file is closed in every case.
  bool ok = m_streamOpen && m_fd >= 0;
  if (m_streamOpen) {
    uint32_t written = 0;
    m_status = m_deinit(m_stream, m_output.data(), &written);
    if (m_status != 0) {
      m_lastError =
          "the MP3 encoder failed to end its stream (status " + std::to_string(m_status) + ")";
      ok = false;
    } else if (written && m_fd >= 0) {
      if (written > m_output.size()) written = static_cast<uint32_t>(m_output.size());
      ok = writeOut(m_output.data(), written) && ok;
    }
  }
  // The INFO frame goes in once every byte of the stream is in the file, and
  // only where the file can be rewritten.
  if (ok && m_streamOpen && m_writeInfoTag && m_file.isOpen() && m_file.seekable()) {
    // The INFO frame is written to writingPath(), which is the temporary name while a file is
    // being replaced.
    uint32_t st = m_writeInfoTag(m_stream, m_file.writingPath().c_str());
    if (st != 0) {
      m_lastError = "the INFO frame of " + m_path + " could not be written";
      ok = false;
    }
  }
  // Outside a replacement, the file is committed even after a failure, so a new file keeps the
  // bytes written before the failure.
  if (!ok && m_file.replacing()) {
    m_file.discard();  // a file that went wrong never takes the place of a good one
  } else if (m_file.isOpen() && !m_file.commit()) {
    // lastError() keeps the reason of the first failure; a commit error is recorded only when
    // nothing failed before it.
    if (ok) m_lastError = m_file.error();
    ok = false;
  }
  // commit() or discard() has already closed the descriptor. The stream is released only now
  // because the INFO frame needs its handle.
  m_fd = -1;
  closeStream();
  return ok;
}

void Mp3Encoder::abandon() {
  closeStream();
  closeFile();
}

void Mp3Encoder::closeStream() {
  // Safe to call repeatedly: m_close runs only for a stream that is still open.
  if (m_streamOpen && m_close) m_close(m_stream);
  m_streamOpen = false;
  m_stream = 0;
}

void Mp3Encoder::closeFile() {
  m_file.discard();
  m_fd = -1;
}

void Mp3Encoder::unload() {
  closeStream();
  m_output.clear();
  // shrink_to_fit also gives back the buffer's memory, not only its contents.
  m_output.shrink_to_fit();
  m_init = nullptr;
  m_encode = nullptr;
  m_deinit = nullptr;
  m_close = nullptr;
  m_writeInfoTag = nullptr;
  m_library.release();
}

}  // namespace brivane
