// SPDX-License-Identifier: GPL-2.0-or-later
// Binds libmp3enlib.so for one MP3 rip: configuration, chunks, files, splits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/OutputFile.h"
#include "audio/mp3enlib/mp3enlib.h"
#include "platform/SharedLibrary.h"
#include "settings/ConfigBlock.h"

namespace brivane {

// The encoder's rates, which the rip pages leave at these values and the
// command line may choose.
struct Mp3Rates {
  uint32_t bitrateKbps = 128;     // constant bitrate, or the VBR minimum
  uint32_t maxBitrateKbps = 320;  // VBR maximum
  uint32_t vbrQuality = 5;        // 0 best .. 9 smallest
  // The MP3's own rate; 0 lets the encoder choose one that needs no
  // fractional resampling (the input rate, moved by whole octaves into the
  // family of the MPEG version).
  uint32_t resampleRateHz = 0;
};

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
  static BeConfig makeConfig(const Mp3Settings& settings, uint32_t pcmRateHz,
                             const Mp3Rates& rates = {});

  // Loads the library (from libraryDir when given, else from the program's
  // directory, else by the system's search), looks up its entry points and
  // opens the first stream. Every failure is reported to the user and
  // leaves lastError() set.
  bool load(const Mp3Settings& settings, uint32_t pcmRateHz, const std::string& libraryDir = "",
            const Mp3Rates& rates = {});
  // Opens a fresh stream with the same record, after finish() at a split.
  bool startStream();
  // Creates the output file ("-": the standard output); an existing file is
  // refused or, with Replace, replaced only when finish() succeeds. Reported
  // to the user (string 299 and the system's reason) on failure.
  bool openFile(const std::string& path, ExistingFile existing = ExistingFile::Refuse);
  // An existing file is being replaced: until finish() it is still on disk.
  bool replacing() const { return m_file.replacing(); }
  // Stereo sample frames to hand to encode() at a time.
  uint32_t chunkFrames() const { return m_chunkFrames; }
  // Encodes frames (at most chunkFrames()) interleaved stereo frames and
  // writes the MP3 bytes. Returns the bytes written (possibly 0), or -1 when
  // the encoder failed (its stream is then closed and takes no more chunks)
  // or the file write failed (disk full); lastError() says which.
  int64_t encode(const int16_t* block, uint32_t frames);
  // Ends the stream: last frames to the file, the INFO frame filled in when
  // the library can, stream released, file closed and named (in every case).
  // False when any of it failed.
  bool finish();
  // Closes the stream and removes the file without flushing (a cancelled
  // file; a replaced file stays as it was).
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

  OutputFile m_file;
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
