// SPDX-License-Identifier: GPL-2.0-or-later
// Writes 16-bit PCM into a RIFF WAVE file whose header is patched on close.
#pragma once

#include <cstdint>
#include <string>

namespace brivane {

// One writer serves a whole rip and is reopened for every numbered file of a
// split rip; the format fields survive a reopen, the sizes start again at 0.
class WavWriter {
 public:
  // The header holds dataBytes + 36 in a 32-bit field, so no file may carry
  // more sample bytes than this; write() refuses to go past it.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;
  static constexpr uint32_t kHeaderBytes = 44;

  // maxDataBytes lowers the ceiling below kMaxDataBytes (never above).
  explicit WavWriter(uint64_t maxDataBytes = kMaxDataBytes)
      : m_maxDataBytes(maxDataBytes < kMaxDataBytes ? maxDataBytes : kMaxDataBytes) {}
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Closes any open file first, then creates (truncates) path and writes the
  // provisional header with the fields as they are now. A file that cannot be
  // created is reported to the user (string 299) and gives false.
  bool open(const std::string& path);
  // Appends size bytes as one write. False, with dataBytes unchanged, when the
  // write fails or would take the file past maxDataBytes(); whatever the
  // failed write managed to put on disk is cut off again so that the header
  // rewritten by close() describes the file exactly.
  bool write(const void* bytes, size_t size);
  // Rewrites the header when it no longer matches and closes the file. True
  // with no file open. The file is closed even when the header write fails.
  bool close();
  bool isOpen() const { return m_fd >= 0; }

  void setFormatTag(uint16_t v) {
    m_formatTag = v;
    m_headerDirty = true;
  }
  void setChannels(uint16_t v) {
    m_channels = v;
    m_headerDirty = true;
  }
  void setSampleRate(uint32_t v) {
    m_sampleRate = v;
    m_headerDirty = true;
  }
  void setByteRate(uint32_t v) {
    m_byteRate = v;
    m_headerDirty = true;
  }
  void setBlockAlign(uint16_t v) {
    m_blockAlign = v;
    m_headerDirty = true;
  }
  void setBitsPerSample(uint16_t v) {
    m_bitsPerSample = v;
    m_headerDirty = true;
  }
  // The rip format: PCM, stereo, 16 bits, 4 bytes a frame, at rateHz.
  void setStereo16(uint32_t rateHz);

  uint16_t formatTag() const { return m_formatTag; }
  uint16_t channels() const { return m_channels; }
  uint32_t sampleRate() const { return m_sampleRate; }
  uint32_t byteRate() const { return m_byteRate; }
  uint16_t blockAlign() const { return m_blockAlign; }
  uint16_t bitsPerSample() const { return m_bitsPerSample; }
  uint32_t dataBytes() const { return m_dataBytes; }
  uint64_t maxDataBytes() const { return m_maxDataBytes; }
  bool headerDirty() const { return m_headerDirty; }
  // "Error writing header" after a failed header write, else empty; a failed
  // sample write leaves the system's reason here.
  const std::string& lastError() const { return m_lastError; }
  const std::string& path() const { return m_path; }

 private:
  bool writeHeader();

  uint64_t m_maxDataBytes = kMaxDataBytes;
  int m_fd = -1;
  uint16_t m_formatTag = 0;
  uint16_t m_channels = 0;
  uint32_t m_sampleRate = 0;
  uint32_t m_byteRate = 0;
  uint16_t m_blockAlign = 0;
  uint16_t m_bitsPerSample = 0;
  uint32_t m_dataBytes = 0;
  std::string m_lastError;
  bool m_headerDirty = true;
  std::string m_path;
};

}  // namespace brivane
