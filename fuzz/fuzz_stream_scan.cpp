// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the input modules' stream scan and list building, and the search for
// the first pack of a cut file, on arbitrary bytes.
#include <cstdint>
#include <cstring>

#include "plugins/common/ByteSource.h"
#include "plugins/common/PackSearch.h"
#include "plugins/common/StreamScan.h"

namespace {

class BytesSource final : public brivane::mism::ByteSource {
 public:
  BytesSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint32_t read(void* buffer, uint32_t count) override {
    size_t left = m_at < m_size ? m_size - m_at : 0;
    size_t n = count < left ? count : left;
    if (n) std::memcpy(buffer, m_data + m_at, n);
    m_at += n;
    return static_cast<uint32_t>(n);
  }
  bool seek(int64_t position) override {
    if (position < 0) return false;
    m_at = static_cast<size_t>(position);
    return true;
  }
  bool tell(int64_t& position) override {
    position = static_cast<int64_t>(m_at);
    return true;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

const char* text(uint32_t id) { return id == 407 ? "Audio" : id == 409 ? "Video" : "x"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t pack = brivane::mism::firstPackOffset(data, size);
  if (pack >= 0 && (static_cast<size_t>(pack) >= brivane::mism::kPackSearchBytes ||
                    size - pack < 4 || std::memcmp(data + pack, "\0\0\1\xBA", 4) != 0))
    __builtin_trap();
  brivane::mism::ModuleHost host;
  host.lookupText = text;
  // The first byte picks a small search size now and then, so the limit is hit too.
  host.searchSizeKB = size && data[0] < 16 ? data[0] : 5000;
  BytesSource source(data, size);
  MismStreamList list;
  std::memset(&list, 0, sizeof list);
  brivane::mism::ChoicePolicy policy = size && (data[size - 1] & 1)
                                           ? brivane::mism::ChoicePolicy::AskUser
                                           : brivane::mism::ChoicePolicy::FirstFound;
  if (brivane::mism::scanAndList(list, source, host, policy)) {
    if (list.count < 1 || list.count > 41) __builtin_trap();
    if (list.entries[0].streamId < 0xE0 || list.entries[0].streamId > 0xEF) __builtin_trap();
  }
  return 0;
}
