// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the writer and rip tests: peer readers, synthetic PCM, a full disk.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace brivane::test {

// Runs a shell command (arguments quoted by the caller), returns its stdout.
inline std::string runCommand(const std::string& command, int* exitCode = nullptr) {
  std::string out;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  if (exitCode) *exitCode = status;
  return out;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

// What ffprobe says about the first audio stream of a file: codec_name,
// sample_rate, channels, duration (of the stream, else of the format).
inline std::map<std::string, std::string> probeAudio(const std::string& path) {
  std::string text = runCommand(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=codec_name,sample_rate,channels,duration,bits_per_sample:format=duration "
      "-of default=nw=1 " +
      quoted(path));
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "duration" && (value == "N/A" || fields.count(key))) continue;
    fields[key] = value;
  }
  return fields;
}

// Samples per channel that mpg123 decodes from an MP3 (it honours the
// encoder delay and padding of the INFO frame).
inline long mpg123Frames(const std::string& mp3, const std::string& tempWav) {
  runCommand("mpg123 -q -w " + quoted(tempWav) + " " + quoted(mp3));
  std::string s = runCommand("soxi -s " + quoted(tempWav));
  return s.empty() ? -1 : std::stol(s);
}

// Stereo sample frames ffmpeg decodes from a file (honouring an MP3's INFO
// frame), or -1.
inline long ffmpegFrames(const std::string& path) {
  FILE* p = ::popen(
      ("ffmpeg -v error -i " + quoted(path) + " -ac 2 -f s16le - 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  char buf[65536];
  long bytes = 0;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) bytes += static_cast<long>(n);
  return ::pclose(p) == 0 ? bytes / 4 : -1;
}

inline std::vector<unsigned char> readFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

inline uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Interleaved stereo: a 440 Hz tone on the left, 660 Hz on the right,
// continuing from frame index start so that consecutive blocks join up.
inline std::vector<int16_t> tone(uint32_t frames, uint32_t rateHz, uint64_t start = 0) {
  std::vector<int16_t> pcm(2 * frames);
  for (uint32_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(start + i) / rateHz;
    pcm[2 * i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t));
    pcm[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 660 * t));
  }
  return pcm;
}

// Runs body in a child process whose files may not grow past limitBytes, as
// on a full disk: writes beyond it fail with EFBIG instead of killing the
// process. Returns the child's exit code (body's result), or -1.
inline int runWithFileSizeLimit(uint64_t limitBytes, const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{limitBytes, limitBytes};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace brivane::test
