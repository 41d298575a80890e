// SPDX-License-Identifier: GPL-2.0-or-later
// A plain file as a byte source.
#include "plugins/common/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivane::mism {

void useLargeReadBuffer(FILE* file, std::unique_ptr<char[]>& holder) {
  constexpr size_t kReadBufferBytes = 256 * 1024;
  if (!file) return;
  holder = std::make_unique_for_overwrite<char[]>(kReadBufferBytes);
  std::setvbuf(file, holder.get(), _IOFBF, kReadBufferBytes);
}

FileSource::FileSource(FILE* file, int64_t startBytes) : m_file(file), m_start(startBytes) {
  useLargeReadBuffer(m_file, m_buffer);
  if (m_file && m_start > 0) seek(0);
}

FileSource::~FileSource() {
  if (m_file) std::fclose(m_file);
}

FILE* FileSource::openForReading(const char* path) {
  if (!path) return nullptr;
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // A directory opens for reading on Linux but yields no bytes, and /dev/zero
  // never ends: only a regular file is a movie.
  struct stat st;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

bool FileSource::close() {
  FILE* f = m_file;
  m_file = nullptr;
  return f && std::fclose(f) == 0;
}

uint32_t FileSource::read(void* buffer, uint32_t count) {
  return static_cast<uint32_t>(std::fread(buffer, 1, count, m_file));
}

int FileSource::readByte() {
  int c = std::getc(m_file);
  return c == EOF ? -1 : c;
}

bool FileSource::seek(int64_t position) {
  return position >= 0 && fseeko(m_file, static_cast<off_t>(m_start + position), SEEK_SET) == 0;
}

bool FileSource::tell(int64_t& position) {
  off_t at = ftello(m_file);
  if (at < m_start) return false;
  position = at - m_start;
  return true;
}

}  // namespace brivane::mism
