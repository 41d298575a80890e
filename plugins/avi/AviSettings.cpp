// SPDX-License-Identifier: GPL-2.0-or-later
// The module's settings block: the choice of compressor and audio format and
// every compressor's options, read back with every length checked.
#include <cstring>

#include "plugins/avi/AviModule.h"

namespace brivane::avi {

namespace {

// Little-endian reads that never pass the end of the block.
class BlockReader {
 public:
  BlockReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
  bool word(uint32_t& v) {
    if (m_size - m_at < 4) return false;
    std::memcpy(&v, m_data + m_at, 4);
    m_at += 4;
    return true;
  }
  bool bytes(uint32_t n, const uint8_t*& at) {
    if (n > m_size - m_at) return false;
    at = m_data + m_at;
    m_at += n;
    return true;
  }

 private:
  const uint8_t* m_data;
  uint32_t m_size;
  uint32_t m_at = 0;
};

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

const Compressor* findByHandler(const std::vector<Compressor>& list, uint32_t handler) {
  for (const auto& c : list)
    if (c.handler == handler) return &c;
  return nullptr;
}

// The driver entry whose formats hold the chosen format, or null.
const AudioDriver* driverOfChosen(const ModuleState& s) {
  if (s.chosenAudio.empty()) return nullptr;
  for (const auto& d : s.audio)
    for (const auto& f : d.formats)
      if (f.bytes == s.chosenAudio) return &d;
  return nullptr;
}

void refreshNames(ModuleState& s) {
  s.videoName = "Uncompressed";
  if (s.chosenSet && s.chosen.handler != 0) s.videoName = s.chosen.description;
  const AudioDriver* d = driverOfChosen(s);
  s.audioName = d ? d->longName : "Uncompressed";
}

void chooseUncompressedVideo(ModuleState& s) {
  s.chosen = Compressor{};
  s.chosen.accepted = kUncompressedSet;
  s.chosenSet = true;
}

std::vector<uint8_t> buildSettingsBlock(const ModuleState& s) {
  std::vector<uint8_t> b;
  put32(b, kSettingsMagic);
  put32(b, 0);
  put32(b, s.chosenSet ? s.chosen.handler : 0);
  put32(b, s.chosenDriver);
  put32(b, static_cast<uint32_t>(s.chosenAudio.size()));
  b.insert(b.end(), s.chosenAudio.begin(), s.chosenAudio.end());
  put32(b, static_cast<uint32_t>(s.installed.size()));
  for (const auto& c : s.installed) {
    put32(b, c.handler);
    put32(b, kStateBytes);
    for (const auto& st : c.state) {
      const auto bytes = stateBytes(st);
      b.insert(b.end(), bytes.begin(), bytes.end());
    }
  }
  const uint32_t total = static_cast<uint32_t>(b.size());
  std::memcpy(b.data() + 4, &total, 4);
  return b;
}

bool restoreSettingsBlock(ModuleState& s, const uint8_t* data, uint32_t size) {
  if (!data) return false;
  BlockReader r(data, size);
  uint32_t magic = 0, total = 0, handler = 0, driver = 0, formatSize = 0, count = 0;
  const uint8_t* format = nullptr;
  if (!r.word(magic) || magic != kSettingsMagic || !r.word(total) || total != size ||
      !r.word(handler) || !r.word(driver) || !r.word(formatSize) || !r.bytes(formatSize, format) ||
      !r.word(count))
    return false;
  std::vector<uint8_t> audio(format, format + formatSize);
  // A format too short to be one, or whose rate or byte rate is 0 (a divisor
  // later on), leaves the sound uncompressed.
  if (!audio.empty() && (audio.size() < 18 || formatRate(audio) == 0 ||
                         formatAvgBytes(audio) == 0 || formatChannels(audio) == 0))
    audio.clear();
  // Read every entry before anything changes: a block cut short changes
  // nothing.
  struct Entry {
    uint32_t handler;
    std::string states[3];
  };
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    uint32_t stateSize = 0;
    if (!r.word(e.handler) || !r.word(stateSize)) return false;
    if (stateSize > size) return false;
    for (auto& st : e.states) {
      const uint8_t* bytes = nullptr;
      if (!r.bytes(stateSize, bytes)) return false;
      st = stateSize == kStateBytes ? stateText(bytes, stateSize) : std::string();
    }
    // States of another size come from another build: the defaults stay.
    if (stateSize == kStateBytes) entries.push_back(std::move(e));
  }
  s.chosenDriver = audio.empty() ? 0 : driver;
  s.chosenAudio = audio;
  for (const auto& e : entries)
    for (auto& c : s.installed)
      if (c.handler == e.handler)
        for (int k = 0; k < 3; ++k) c.state[k] = e.states[k];
  if (const Compressor* c = handler ? findByHandler(s.installed, handler) : nullptr) {
    s.chosen = *c;
    s.chosenSet = true;
  } else {
    chooseUncompressedVideo(s);
  }
  refreshNames(s);
  return true;
}

}  // namespace brivane::avi
