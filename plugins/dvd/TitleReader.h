// SPDX-License-Identifier: GPL-2.0-or-later
// One handle's byte stream of a DVD title: its cells, in the order played,
// as one run of 2048-byte sectors read through libdvdread.
#pragma once

#include <dvdread/dvd_reader.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvdinfo/DvdDisc.h"
#include "dvdinfo/DvdLibrary.h"
#include "plugins/common/ByteSource.h"

namespace brivane::dvd {

class TitleReader final : public mism::ByteSource {
 public:
  TitleReader() = default;
  ~TitleReader() override;
  TitleReader(const TitleReader&) = delete;
  TitleReader& operator=(const TitleReader&) = delete;

  // Opens the VOB files of the title's set in folder. False with a message
  // when they cannot be opened.
  bool open(const std::string& folder, const DvdTitle& title, std::string* error);

  // Copies up to count bytes; fewer at the end of the title or when a sector
  // cannot be read.
  uint32_t read(void* buffer, uint32_t count) override;
  // Any position from 0 to the length.
  bool seek(int64_t position) override;
  bool tell(int64_t& position) override;
  int64_t length() const { return m_lengthBytes; }

 private:
  struct Run {
    uint32_t firstSector;  // in the set's VOBs
    uint32_t sectors;
    int64_t streamSector;  // where it begins in the title's stream
  };
  // Reads the chunk of sectors that holds stream sector s into the buffer.
  bool fill(int64_t s);

  std::unique_ptr<DvdLibrary> m_dvd;
  dvd_file_t* m_vobs = nullptr;
  std::vector<Run> m_runs;
  int64_t m_lengthBytes = 0;
  int64_t m_position = 0;
  std::vector<unsigned char> m_buffer;
  int64_t m_bufferStart = 0;  // stream byte of m_buffer[0]
  int64_t m_bufferBytes = 0;
};

}  // namespace brivane::dvd
