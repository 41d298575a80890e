// SPDX-License-Identifier: GPL-2.0-or-later
// A byte stream the stream scan reads: a plain file or the payload of a
// Video CD sector run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace brivane::mism {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to count bytes and advances. Fewer only at the end of the stream
  // or on a read error.
  virtual uint32_t read(void* buffer, uint32_t count) = 0;
  // Next byte, or -1 at the end of the stream or on a read error.
  virtual int readByte() {
    unsigned char b;
    return read(&b, 1) == 1 ? b : -1;
  }
  // Moves to a byte position of the stream; false when refused.
  virtual bool seek(int64_t position) = 0;
  // The current byte position; false when it cannot be told.
  virtual bool tell(int64_t& position) = 0;
};

// Readers take pack and packet headers a few bytes at a time; through stdio's
// default 4 KiB buffer a movie costs a system call every second pack. Gives
// file, before its first read, a 256 KiB buffer kept in holder, which must
// outlive the FILE.
void useLargeReadBuffer(FILE* file, std::unique_ptr<char[]>& holder);

// A plain file read without translation, as a stream that begins at file
// offset startBytes: position p of the stream is file offset startBytes + p.
// Owns the FILE, which must not have been read from yet.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(FILE* file, int64_t startBytes = 0);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Opens path for reading; null when it cannot be opened or is not a regular
  // file. A FIFO, socket or device has no length and cannot give two
  // independent handles, and opening a FIFO without a writer would block: it
  // is refused without waiting.
  static FILE* openForReading(const char* path);

  uint32_t read(void* buffer, uint32_t count) override;
  int readByte() override;
  bool seek(int64_t position) override;
  bool tell(int64_t& position) override;
  // Closes the file now; false when the library reports a failure.
  bool close();
  FILE* file() const { return m_file; }

 private:
  std::unique_ptr<char[]> m_buffer;  // the FILE's; the destructor closes the FILE first
  FILE* m_file;
  int64_t m_start = 0;
};

}  // namespace brivane::mism
