// SPDX-License-Identifier: GPL-2.0-or-later
// A plain file as a byte source.
#include "plugins/common/ByteSource.h"

#include <sys/stat.h>

namespace brivane::mism {

void useLargeReadBuffer(FILE* file, std::unique_ptr<char[]>& holder) {
  constexpr size_t kReadBufferBytes = 256 * 1024;
  if (!file) return;
  holder = std::make_unique_for_overwrite<char[]>(kReadBufferBytes);
  std::setvbuf(file, holder.get(), _IOFBF, kReadBufferBytes);
}

FileSource::~FileSource() {
  if (m_file) std::fclose(m_file);
}

FILE* FileSource::openForReading(const char* path) {
  if (!path) return nullptr;
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  // A directory opens for reading on Linux but yields no bytes: refuse it here
  // rather than hand out a handle that reads nothing.
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

uint32_t FileSource::read(void* buffer, uint32_t count) {
  return static_cast<uint32_t>(std::fread(buffer, 1, count, m_file));
}

int FileSource::readByte() {
  int c = std::getc(m_file);
  return c == EOF ? -1 : c;
}

bool FileSource::seek(int64_t position) {
  return position >= 0 && fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool FileSource::tell(int64_t& position) {
  off_t at = ftello(m_file);
  if (at < 0) return false;
  position = at;
  return true;
}

}  // namespace brivane::mism
