// SPDX-License-Identifier: GPL-2.0-or-later
// Sound files made by the burner's tests: WAV headers byte by byte, sample
// data from a formula, and whole files read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace brivane::test {

// What a shell command writes to its standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

struct WavHeader {
  uint16_t tag = 1;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int64_t dataSize = -1;  // as declared; -1: the true size
};

// A canonical 44-byte header followed by data.
inline std::vector<uint8_t> wavFile(const WavHeader& h, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  put32(b, static_cast<uint32_t>(36 + data.size()));
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  put32(b, 16);
  put16(b, h.tag);
  put16(b, h.channels);
  put32(b, h.rate);
  const uint32_t align = h.channels * h.bits / 8;
  put32(b, h.rate * align);
  put16(b, align);
  put16(b, h.bits);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  put32(b, static_cast<uint32_t>(h.dataSize < 0 ? data.size() : h.dataSize));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// frames of 16-bit stereo that differ in every sample (a counter per
// channel, started at seed), so that a lost, doubled or swapped sample shows.
inline std::vector<uint8_t> rampStereo(int64_t frames, uint32_t seed = 0) {
  std::vector<uint8_t> b;
  b.reserve(static_cast<size_t>(frames) * 4);
  for (int64_t i = 0; i < frames; ++i) {
    put16(b, static_cast<uint32_t>(seed + i * 7) & 0xFFFF);
    put16(b, static_cast<uint32_t>(seed * 3 + 40000 - i * 13) & 0xFFFF);
  }
  return b;
}

}  // namespace brivane::test
