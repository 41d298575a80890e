// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding a burn project into one CD audio stream.
#include "burner/DiscDecoder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "burner/CdAudio.h"
#include "burner/CdAudioDecoder.h"

namespace brivane::burner {

namespace {

constexpr size_t kBlockFrames = 16384;
constexpr size_t kWriteBytes = 1 << 20;

// This collects appended bytes in a buffer and writes them to the descriptor about 1 MiB at a time
// instead of once per block.
class StreamWriter {
 public:
  StreamWriter(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {
    m_buffer.reserve(kWriteBytes);
  }
  bool append(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    m_buffer.insert(m_buffer.end(), p, p + size);
    // The buffer is flushed once it reaches kWriteBytes. False is returned only when that flush
    // fails.
    return m_buffer.size() < kWriteBytes || flush();
  }
  bool flush() {
    size_t done = 0;
    while (done < m_buffer.size()) {
      ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
      // A write interrupted by a signal is retried. A short write continues from the bytes already
      // done.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns 0 is reported as a full device.
        m_error = "cannot write " + m_name + ": " + std::strerror(n < 0 ? errno : ENOSPC);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    m_buffer.clear();
    return true;
  }
  const std::string& error() const { return m_error; }

 private:
  int m_fd;
  std::string m_name;
  std::vector<uint8_t> m_buffer;
  std::string m_error;
};

}  // namespace

// Each file is opened only to learn its length, so fileDone is reported here only for failures. An
// empty title is replaced by the file name.
bool probeFiles(const std::vector<DiscSource>& sources, bool skipUndecodable,
                const DiscProgress& progress, std::vector<ProbedFile>* files,
                std::vector<std::string>* leftOut, std::string* error) {
  for (const DiscSource& source : sources) {
    CdAudioDecoder decoder;
    if (!decoder.open(source.path)) {
      if (progress.fileDone) progress.fileDone(source.path, decoder.error());
      if (!skipUndecodable) {
        *error = decoder.error();
        return false;
      }
      if (leftOut) leftOut->push_back(source.path);
      continue;
    }
    files->push_back({source.path, source.title.empty() ? titleFromPath(source.path) : source.title,
                      decoder.expectedFrames()});
  }
  // Failing is the same whether there were no sources or every source was skipped. The message
  // tells the two cases apart.
  if (files->empty()) {
    *error = sources.empty() ? "There are no files to burn." : "None of the files can be decoded.";
    return false;
  }
  return true;
}

// Every file is opened again for decoding. Any failure returns at once, so bytes already written
// stay in fd and result.ok stays false.
DecodeResult decodeToStream(const std::vector<ProbedFile>& files, int fd,
                            const std::string& streamName, const DiscProgress& progress) {
  DecodeResult result;
  StreamWriter out(fd, streamName);
  std::vector<int16_t> block(kBlockFrames * 2);
  std::vector<int64_t> frames;
  for (size_t i = 0; i < files.size(); ++i) {
    const ProbedFile& file = files[i];
    // The title is pushed before the open, so fileTitles stays indexed like files.
    result.text.fileTitles.push_back(file.title);
    CdAudioDecoder decoder;
    if (!decoder.open(file.path)) {
      result.error = decoder.error();
      if (progress.fileDone) progress.fileDone(file.path, result.error);
      return result;
    }
    int64_t done = 0;
    if (progress.decoding) progress.decoding(i, files.size(), 0.0);
    for (;;) {
      if (progress.cancelled()) {
        result.cancelled = true;
        result.error = "Cancelled.";
        return result;
      }
      long n = decoder.read(block.data(), kBlockFrames);
      if (n < 0) {
        result.error = decoder.error();
        if (progress.fileDone) progress.fileDone(file.path, result.error);
        return result;
      }
      if (n == 0) break;
      if (!out.append(block.data(), static_cast<size_t>(n) * kCdFrameBytes)) {
        result.error = out.error();
        return result;
      }
      done += n;
      // Progress is measured against the expected length and capped at 100, because the decoded
      // count can pass it. It is skipped when the expected length is 0 to avoid dividing by zero.
      if (progress.decoding && file.expectedFrames > 0)
        progress.decoding(i, files.size(),
                          std::min(100.0, 100.0 * static_cast<double>(done) /
                                              static_cast<double>(file.expectedFrames)));
    }
    // The layout uses the frame counts actually decoded, not the probed estimates.
    frames.push_back(done);
    if (progress.decoding) progress.decoding(i, files.size(), 100.0);
    if (progress.fileDone) progress.fileDone(file.path, {});
  }
  result.layout = layoutDisc(frames);
  // Zero-valued bytes are silence in signed 16-bit PCM. The padding fills the stream out to the
  // layout's end.
  std::vector<uint8_t> silence(static_cast<size_t>(result.layout.paddingFrames) * kCdFrameBytes);
  // The final flush writes whatever remains in the buffer. It is skipped if appending the padding
  // has already failed.
  if (!out.append(silence.data(), silence.size()) || !out.flush()) {
    result.error = out.error();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace brivane::burner
