// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a DVD title's cells as one stream.
#include "plugins/dvd/TitleReader.h"

#include <algorithm>
#include <cstring>

namespace brivane::dvd {

namespace {
// Sectors read at once: large enough that a title reads at the speed of the
// page cache, small enough that a seek costs little.
constexpr uint32_t kChunkSectors = 64;
}  // namespace

// Presents a title's cells, in play order, as one seekable byte stream. open lays the title's
// sector runs end to end, giving each its start sector in the stream. read copies out of a buffer
// of up to 64 sectors, which fill reloads through the run table whenever the position leaves it.
// seek only moves the position. The destructor closes the VOB file before members are destroyed,
// so the file goes before the library that opened it.
TitleReader::~TitleReader() {
  if (m_vobs) DVDCloseFile(m_vobs);
}

bool TitleReader::open(const std::string& folder, const DvdTitle& title, std::string* error) {
  m_dvd = std::make_unique<DvdLibrary>(folder);
  if (m_dvd->ok()) m_vobs = DVDOpenFile(m_dvd->get(), title.titleSet, DVD_READ_TITLE_VOBS);
  if (!m_vobs) {
    if (error)
      *error = "Cannot open the VOB files of title set " + std::to_string(title.titleSet) + " in " +
               folder + ".";
    return false;
  }
  // Runs of 100 and 50 sectors start at stream sectors 0 and 100, giving 150 × 2048 = 307200
  // bytes.
  int64_t at = 0;
  for (const SectorRun& r : title.runs) {
    m_runs.push_back({r.firstSector, r.sectors, at});
    at += r.sectors;
  }
  m_lengthBytes = at * kSectorBytes;
  m_buffer.resize(kChunkSectors * kSectorBytes);
  return true;
}

bool TitleReader::fill(int64_t s) {
  // The first run starting past s, stepped back one, is the run holding s; with the runs above, s
  // = 120 gives the second run, 20 sectors in.
  auto run = std::upper_bound(m_runs.begin(), m_runs.end(), s,
                              [](int64_t v, const Run& r) { return v < r.streamSector; });
  if (run == m_runs.begin()) return false;
  --run;
  const int64_t into = s - run->streamSector;
  if (into >= run->sectors) return false;
  // A chunk stops at its run's end, as the next run may lie elsewhere in the VOBs: 30 sectors for
  // s = 120.
  const uint32_t count =
      static_cast<uint32_t>(std::min<int64_t>(kChunkSectors, run->sectors - into));
  const ssize_t got =
      DVDReadBlocks(m_vobs, static_cast<int>(run->firstSector + into), count, m_buffer.data());
  if (got <= 0) return false;
  // The buffer begins on a sector boundary; read handles an offset inside the sector.
  m_bufferStart = s * kSectorBytes;
  m_bufferBytes = got * kSectorBytes;
  return true;
}

uint32_t TitleReader::read(void* buffer, uint32_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t done = 0;
  while (done < count && m_position < m_lengthBytes) {
    if (m_position < m_bufferStart || m_position >= m_bufferStart + m_bufferBytes) {
      if (!fill(m_position / kSectorBytes)) break;
    }
    const int64_t from = m_position - m_bufferStart;
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(count - done, m_bufferBytes - from));
    std::memcpy(out + done, m_buffer.data() + from, n);
    done += n;
    m_position += n;
  }
  return done;
}

bool TitleReader::seek(int64_t position) {
  // Seeking to the very end is allowed; read then returns 0.
  if (position < 0 || position > m_lengthBytes) return false;
  m_position = position;
  return true;
}

bool TitleReader::tell(int64_t& position) {
  position = m_position;
  return true;
}

}  // namespace brivane::dvd
