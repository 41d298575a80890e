// SPDX-License-Identifier: GPL-2.0-or-later
// The host's side of an export: the job record and its two callbacks.
#include "engine/OutputJob.h"

#include <cstring>

namespace brivane {

namespace {

// Shared by both callbacks through the job's user pointer; it points into runOutputJob's locals
// and arguments, so it is valid only while the compile command runs.
struct JobState {
  const OutputJobRequest* request = nullptr;
  OutputPictureSource* pictures = nullptr;
  OutputSoundSource* sound = nullptr;
  const std::function<void(const OutputJobProgress&)>* progress = nullptr;
  const std::atomic<bool>* stop = nullptr;
  bool rewound = false;
  bool soundEnded = false;
  std::vector<uint8_t> padded;  // the last block, filled up with silence
  OutputJobProgress counts;
  std::string error;
};

// A null stop flag never stops the job.
bool stopped(const JobState& s) { return s.stop && s.stop->load(std::memory_order_relaxed); }

int32_t fetchCallback(void* user, uint32_t streamIndex, void* request) {
  auto& s = *static_cast<JobState*>(user);
  // Once stop is set, every fetch, video or audio, ends the job.
  if (stopped(s)) return MOSM_FETCH_END;
  if (streamIndex == MOSM_STREAM_VIDEO) {
    auto* r = static_cast<MosmVideoRequest*>(request);
    r->reserved = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (s.pictures->next(&data, &size)) {
      r->picture = data;
      r->byteCount = size;
      return MOSM_FETCH_OK;
    }
    // The first end of pictures in a two-pass job rewinds both sources and reports the end of a
    // pass; a later end, or any end in a one-pass job, ends the job, as does a failed rewind.
    if (s.request->twoPass && !s.rewound) {
      // The first pass has seen every picture: both sources start again.
      s.rewound = true;
      s.counts.secondPass = true;
      s.soundEnded = false;
      if (!s.pictures->rewind() || (s.sound && !s.sound->rewind())) return MOSM_FETCH_END;
      return MOSM_FETCH_PASS_DONE;
    }
    return MOSM_FETCH_END;
  }
  // Audio requests for a job without sound fall through to the end.
  if (streamIndex == MOSM_STREAM_AUDIO && s.sound) {
    auto* r = static_cast<MosmAudioRequest*>(request);
    r->reserved = 0;
    r->data = nullptr;
    r->byteCount = 0;
    // A request for no samples is answered with no data.
    if (r->samplesWanted == 0) return MOSM_FETCH_OK;
    const uint8_t* data = nullptr;
    uint32_t frames = 0;
    // After a short fetch the source is not asked again until a rewind clears soundEnded.
    if (!s.soundEnded) {
      frames = s.sound->fetch(r->samplesWanted, &data);
      if (frames < r->samplesWanted) s.soundEnded = true;
    }
    // For example 2 channels of 16 bits give 4 bytes a frame, so a request for 1152 frames is
    // answered with 4608 bytes.
    const size_t frameBytes = size_t{s.request->channels} * (s.request->bitsPerSample / 8);
    if (frames < r->samplesWanted) {
      // Sound that ends before the pictures goes on as silence, not as the
      // end of the job, so that the file's sound lasts as long as its
      // pictures.
      s.padded.assign(r->samplesWanted * frameBytes, 0);
      if (frames) std::memcpy(s.padded.data(), data, frames * frameBytes);
      data = s.padded.data();
      frames = r->samplesWanted;
    }
    r->data = data;
    r->byteCount = static_cast<uint32_t>(frames * frameBytes);
    return MOSM_FETCH_OK;
  }
  return MOSM_FETCH_END;
}

// Always answers 0; a null record is ignored.
int32_t reportCallback(void* user, int32_t code, const void* record) {
  auto& s = *static_cast<JobState*>(user);
  if (!record) return 0;
  if (code == MOSM_REPORT_SIZE) {
    MosmSizeReport r;
    std::memcpy(&r, record, sizeof r);
    s.counts.bytesWritten = r.bytesWritten;
    if (*s.progress) (*s.progress)(s.counts);
  } else if (code == MOSM_REPORT_ERROR) {
    const auto* r = static_cast<const MosmErrorReport*>(record);
    // Bounded to 4096 bytes, and a later error replaces an earlier one.
    if (r->text) s.error.assign(r->text, strnlen(r->text, 4096));
  } else if (code == MOSM_STREAM_VIDEO) {
    ++s.counts.framesWritten;
  } else if (code == MOSM_STREAM_AUDIO) {
    s.counts.soundBytesWritten += static_cast<const MosmAudioReport*>(record)->bytesWritten;
  }
  return 0;
}

}  // namespace

// The thread starts here, so the source is read from the moment of construction.
ReadAheadPictures::ReadAheadPictures(OutputPictureSource& source, size_t depth)
    : m_source(source), m_depth(depth ? depth : 1) {
  start();
}

ReadAheadPictures::~ReadAheadPictures() { halt(); }

void ReadAheadPictures::start() {
  m_ended = m_quit = false;
  m_thread = std::thread([this] { run(); });
}

// quit is set under the lock and then signalled, so a run waiting for room wakes and returns;
// after the join, pictures not taken yet go back to spare as buffers to reuse, and their pictures
// are lost.
void ReadAheadPictures::halt() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_mutex);
  while (!m_ready.empty()) {
    m_spare.push_back(std::move(m_ready.front()));
    m_ready.pop_front();
  }
}

// Waits until fewer than depth pictures are ready and reuses a spare buffer's capacity when there
// is one.
void ReadAheadPictures::run() {
  for (;;) {
    std::vector<uint8_t> buffer;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_quit || m_ready.size() < m_depth; });
      if (m_quit) return;
      if (!m_spare.empty()) {
        buffer = std::move(m_spare.back());
        m_spare.pop_back();
      }
    }
    // The source runs outside the lock: the job takes ready pictures
    // meanwhile.
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const bool got = m_source.next(&data, &size);
    // Copied because the source's data is valid only until its next call.
    if (got) buffer.assign(data, data + size);
    {
      std::lock_guard lock(m_mutex);
      if (got)
        m_ready.push_back(std::move(buffer));
      else
        m_ended = true;
    }
    m_changed.notify_all();
    // After the end the thread exits; next sees m_ended and returns false once the ready pictures
    // are used up.
    if (!got) return;
  }
}

bool ReadAheadPictures::next(const uint8_t** data, uint32_t* sizeBytes) {
  std::unique_lock lock(m_mutex);
  // The picture handed out by the previous call goes back to spare here, which is why its pointer
  // is valid only until this call.
  if (!m_current.empty()) m_spare.push_back(std::move(m_current));
  m_current.clear();
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return !m_ready.empty() || m_ended; });
  if (m_ready.empty()) return false;
  m_current = std::move(m_ready.front());
  m_ready.pop_front();
  m_changed.notify_all();
  *data = m_current.data();
  *sizeBytes = static_cast<uint32_t>(m_current.size());
  return true;
}

// The thread is stopped before the source rewinds, so the two never touch the source at once.
bool ReadAheadPictures::rewind() {
  halt();
  if (m_source.rewind()) {
    start();
    return true;
  }
  std::lock_guard lock(m_mutex);
  // On failure m_ended keeps next from waiting for a thread that is not running.
  m_ended = true;
  return false;
}

OutputJobResult runOutputJob(const OutputPluginHost& host, int32_t index,
                             const OutputJobRequest& request, OutputPictureSource& pictures,
                             OutputSoundSource* sound,
                             const std::function<void(const OutputJobProgress&)>& progress,
                             const std::atomic<bool>* stop) {
  OutputJobResult result;
  // The path and its terminating null must fit in the job's fixed buffer, which the memcpy below
  // fills with size + 1 bytes.
  if (request.outputPath.size() >= MOSM_PATH_BYTES) {
    result.message = "The output path is too long: " + request.outputPath;
    return result;
  }
  JobState state;
  state.request = &request;
  state.pictures = &pictures;
  // Sound is fed only when the request asks for it and a source is given.
  state.sound = request.hasSound ? sound : nullptr;
  state.progress = &progress;
  state.stop = stop;

  MosmVideoDef video{};
  video.size = 36;
  video.kind = MOSM_STREAM_VIDEO;
  video.streamIndex = MOSM_STREAM_VIDEO;
  video.width = request.width;
  video.height = request.height;
  video.format = request.pictureFormat;
  video.rate = request.rate;
  video.scale = request.scale;
  MosmAudioDef audio{};
  audio.size = 24;
  audio.kind = MOSM_STREAM_AUDIO;
  audio.streamIndex = MOSM_STREAM_AUDIO;
  audio.channels = request.channels;
  audio.samplesPerSecond = request.samplesPerSecond;
  audio.bitsPerSample = request.bitsPerSample;
  const void* streams[2] = {&video, &audio};

  MosmJob job{};
  job.user = &state;
  // With one stream the audio definition, second in the array, is not offered to the module.
  job.streamCount = state.sound ? 2 : 1;
  job.streams = streams;
  job.frameLimit = request.frameLimit;
  job.twoPass = request.twoPass ? 1 : 0;
  std::memcpy(job.outputPath, request.outputPath.c_str(), request.outputPath.size() + 1);
  job.fetch = &fetchCallback;
  job.report = &reportCallback;
  // The module calls fetch and report on this thread during the command; the message is the last
  // error text, empty if none was sent.
  result.code = host.command(index, MOSM_CMD_COMPILE, reinterpret_cast<uintptr_t>(&job), 0);
  result.message = state.error;
  return result;
}

}  // namespace brivane
