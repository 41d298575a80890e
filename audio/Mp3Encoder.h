// SPDX-License-Identifier: GPL-2.0-or-later
// Binds libmp3enlib.so for one MP3 rip: configuration, chunks, files, splits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/mp3enlib/mp3enlib.h"
#include "engine/ConfigBlock.h"
#include "platform/SharedLibrary.h"

namespace brivane {

class Mp3Encoder {
 public:
  static constexpr const char* kLibraryName = "libmp3enlib.so";

  Mp3Encoder() = default;
  ~Mp3Encoder();
  Mp3Encoder(const Mp3Encoder&) = delete;
  Mp3Encoder& operator=(const Mp3Encoder&) = delete;

  // The 331-byte record handed to beInitStream. pcmRateHz is the rate of the
  // PCM the job will hand in, so the MP3 plays at the right speed whatever
  // the rate choice says.
  static BeConfig makeConfig(const Mp3Settings& settings, uint32_t pcmRateHz);

  // Loads the library (from libraryDir when given, else from the program's
  // directory, else by the system's search), looks up its entry points and
  // opens the first stream. Every failure is reported to the user and
  // leaves lastError() set.
  bool load(const Mp3Settings& settings, uint32_t pcmRateHz, const std::string& libraryDir = "");
  // Opens a fresh stream with the same record, after finish() at a split.
  bool startStream();
  // Creates the output file; reported to the user (string 299) on failure.
  bool openFile(const std::string& path);
  // Stereo sample frames to hand to encode() at a time.
  uint32_t chunkFrames() const { return m_chunkFrames; }
  // Encodes frames (at most chunkFrames()) interleaved stereo frames and
  // writes the MP3 bytes. Returns the bytes written (possibly 0), or -1 when
  // the encoder failed (its stream is then closed and takes no more chunks)
  // or the file write failed (disk full); lastError() says which.
  int64_t encode(const int16_t* block, uint32_t frames);
  // Ends the stream: last frames to the file, the INFO frame filled in when
  // the library can, stream released, file closed (in every case). False
  // when any of it failed.
  bool finish();
  // Closes the stream and the file without flushing (a cancelled file).
  void abandon();
  void unload();

  bool hasInfoTagWriter() const { return m_writeInfoTag != nullptr; }
  const std::string& lastError() const { return m_lastError; }
  const std::string& path() const { return m_path; }
  uint64_t fileBytes() const { return m_fileBytes; }

 private:
  bool writeOut(const uint8_t* data, uint32_t size);
  void closeStream();
  void closeFile();

  platform::SharedLibrary m_library;
  BeInitStreamFn m_init = nullptr;
  BeEncodeChunkFn m_encode = nullptr;
  BeDeinitStreamFn m_deinit = nullptr;
  BeCloseStreamFn m_close = nullptr;
  BeWriteInfoTagFn m_writeInfoTag = nullptr;
  BeConfig m_config{};
  uint32_t m_status = 0;
  std::vector<uint8_t> m_output;
  uint32_t m_chunkFrames = 0;
  uint32_t m_outputBufferSize = 0;
  BeStream m_stream = 0;
  bool m_streamOpen = false;
  int m_fd = -1;
  std::string m_path;
  uint64_t m_fileBytes = 0;
  std::string m_lastError;
};

}  // namespace brivane
