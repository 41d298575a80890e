// SPDX-License-Identifier: GPL-2.0-or-later
// Writes 16-bit PCM into a RIFF WAVE file whose header is patched on close.
#pragma once

#include <cstdint>
#include <string>

#include "audio/OutputFile.h"

namespace brivane {

// One writer serves a whole rip and is reopened for every numbered file of a
// split rip; the format fields survive a reopen, the sizes start again at 0.
class WavWriter {
 public:
  // The header holds dataBytes + 36 in a 32-bit field, so no file may carry
  // more sample bytes than this; write() refuses to go past it.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;
  static constexpr uint32_t kHeaderBytes = 44;
  // The sizes a header carries when the length is not known: the stream
  // goes to a pipe or device that cannot be rewound.
  static constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

  // maxDataBytes lowers the ceiling below kMaxDataBytes (never above).
  explicit WavWriter(uint64_t maxDataBytes = kMaxDataBytes)
      : m_maxDataBytes(maxDataBytes < kMaxDataBytes ? maxDataBytes : kMaxDataBytes) {}
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Closes any open file first, then opens path ("-": the standard output)
  // and writes the header with the fields as they are now, so set the format
  // first. An existing regular file or link is refused or, with Replace,
  // replaced only when close() succeeds. A file that cannot be created is
  // reported to the user (string 299 and the system's reason) and gives
  // false. A pipe or device gets a header of unknown length that is never
  // rewritten.
  bool open(const std::string& path, ExistingFile existing = ExistingFile::Refuse);
  // Appends size bytes as one write. False, with dataBytes unchanged, when the
  // write fails or would take the file past maxDataBytes(); whatever the
  // failed write managed to put on disk is cut off again so that the header
  // rewritten by close() describes the file exactly. The sizes on disk are
  // brought up to date after every second of sound, so that a process killed
  // outright leaves a file that plays up to at most its last second.
  bool write(const void* bytes, size_t size);
  // Rewrites the header when it no longer matches, closes the file and gives
  // it its name. True with no file open. The file is closed even when the
  // header write fails.
  bool close();
  // Closes the file and removes it (a replaced file stays as it was).
  void abandon();
  bool isOpen() const { return m_file.isOpen(); }
  // An existing file is being replaced: until close() it is still on disk.
  bool replacing() const { return m_file.replacing(); }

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
  // sample write, open or close leaves the system's reason here.
  const std::string& lastError() const { return m_lastError; }
  const std::string& path() const { return m_path; }

 private:
  bool writeHeader();

  uint64_t m_maxDataBytes = kMaxDataBytes;
  OutputFile m_file;
  int m_fd = -1;
  uint64_t m_headerDataBytes = 0;  // the data size the header on disk states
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
