// SPDX-License-Identifier: GPL-2.0-or-later
// An output file that never destroys what was there before it is complete.
#pragma once

#include <cstddef>
#include <string>

namespace brivane {

// How a name that already exists is treated. Names that are not regular files
// or links to them (a device such as /dev/null, a FIFO, /dev/stdout) are
// always written as given.
enum class ExistingFile {
  Refuse,   // open() fails with EEXIST
  Replace,  // the new file goes to a temporary name beside it and takes the
            // name only at commit(), so a job that stops early leaves the
            // old file as it was; a link is replaced, never its target
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an uncommitted file is discarded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path for writing; "-" is the standard output. False with errno set
  // and error() holding the system's reason.
  bool open(const std::string& path, ExistingFile existing);
  // The descriptor to write to, -1 when none is open.
  int fd() const { return m_fd; }
  // Writes all of size bytes at the current position. False with errno and
  // error() set on the first failure; a full disk that takes part of the
  // bytes counts as a failure.
  bool write(const void* bytes, size_t size);
  // A regular file the writer may seek in and rewrite; false for the
  // standard output, pipes and devices.
  bool seekable() const { return m_seekable; }
  // Where the bytes go until commit(): the temporary name while an existing
  // file is being replaced, else path().
  const std::string& writingPath() const { return m_writing.empty() ? m_path : m_writing; }
  const std::string& path() const { return m_path; }
  // True when an existing file is being replaced (it is still on disk).
  bool replacing() const { return !m_writing.empty(); }
  // Closes the file and gives it its name. False with error() set when the
  // close or the rename fails (the temporary file is then removed).
  bool commit();
  // Closes the file and removes what was written (never the old file, never
  // a device or the standard output).
  void discard();
  bool isOpen() const { return m_fd >= 0; }
  const std::string& error() const { return m_error; }

  // Whether name exists as a regular file or a link that is not to a device,
  // the kinds of names a job must not replace without consent.
  static bool existsAsFile(const std::string& name);

 private:
  void reset();

  int m_fd = -1;
  bool m_ownsFd = false;
  bool m_seekable = false;
  bool m_created = false;  // a fresh file of ours that discard() may remove
  std::string m_path;
  std::string m_writing;  // temporary name while replacing
  std::string m_error;
};

}  // namespace brivane
