// SPDX-License-Identifier: GPL-2.0-or-later
// The host's side of an export through an output type: the job record and
// the two callbacks that feed the module pictures and sound.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/OutputPluginHost.h"
#include "plugin-api/mosm.h"

namespace brivane {

// Pictures of the job in the format the job names, one after the other.
class OutputPictureSource {
 public:
  virtual ~OutputPictureSource() = default;
  // The next picture: *data stays valid until the next call. False at the end.
  virtual bool next(const uint8_t** data, uint32_t* sizeBytes) = 0;
  // Back to the first picture, for the second pass. False when impossible.
  virtual bool rewind() = 0;
};

// Runs another picture source on a thread of its own, a few pictures ahead
// of the job, so that decoding the next pictures overlaps compressing this
// one. The pictures and their order are the source's. The source is only
// touched by the read-ahead thread while it runs, and by no one after
// rewind() or the destructor has stopped it.
class ReadAheadPictures : public OutputPictureSource {
 public:
  // depth: pictures decoded ahead, at least 1.
  explicit ReadAheadPictures(OutputPictureSource& source, size_t depth = 3);
  ~ReadAheadPictures() override;
  ReadAheadPictures(const ReadAheadPictures&) = delete;
  ReadAheadPictures& operator=(const ReadAheadPictures&) = delete;
  bool next(const uint8_t** data, uint32_t* sizeBytes) override;
  bool rewind() override;

 private:
  void start();
  void halt();
  void run();

  OutputPictureSource& m_source;
  size_t m_depth;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::vector<uint8_t>> m_ready;  // decoded, in order
  std::vector<std::vector<uint8_t>> m_spare;
  std::vector<uint8_t> m_current;  // the picture the job holds now
  bool m_ended = false;            // the source has no more pictures
  bool m_quit = false;
  std::thread m_thread;
};

// Interleaved 16-bit PCM of the job's format.
class OutputSoundSource {
 public:
  virtual ~OutputSoundSource() = default;
  // Up to frames sample frames; *data stays valid until the next call.
  // Fewer only at the end of the sound.
  virtual uint32_t fetch(uint32_t frames, const uint8_t** data) = 0;
  virtual bool rewind() = 0;
};

struct OutputJobRequest {
  std::string outputPath;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pictureFormat = MOSM_FORMAT_YV12;
  uint32_t rate = 25;  // frames per `scale` seconds
  uint32_t scale = 1;
  bool hasSound = false;
  uint32_t channels = 2;
  uint32_t samplesPerSecond = 48000;
  uint32_t bitsPerSample = 16;
  bool twoPass = false;
  uint32_t frameLimit = 600000;
};

struct OutputJobProgress {
  uint64_t bytesWritten = 0;
  uint64_t framesWritten = 0;
  uint64_t soundBytesWritten = 0;
  bool secondPass = false;  // a two-pass job has rewound
};

struct OutputJobResult {
  int32_t code = MOSM_COMPILE_FAILED;  // MOSM_COMPILE_*
  std::string message;                 // the module's text for a failure, when it sent one
};

// Runs command 2 of the type at index on the calling thread until the file
// is complete. progress (may be empty) is called after each size report;
// stop, when set, ends the job at the next picture or block as the end of
// the range would. Sound that ends before the pictures goes on as silence,
// so the file's sound lasts as long as its pictures.
OutputJobResult runOutputJob(const OutputPluginHost& host, int32_t index,
                             const OutputJobRequest& request, OutputPictureSource& pictures,
                             OutputSoundSource* sound,
                             const std::function<void(const OutputJobProgress&)>& progress,
                             const std::atomic<bool>* stop);

}  // namespace brivane
