// SPDX-License-Identifier: GPL-2.0-or-later
// Files of the product's folder: safe local names and replacement through a
// staged ".upg" copy.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brivane::update {

// The local name of an object path: the part after its last '/'. nullopt for
// names that are empty, start with '.', or hold a '\' or a NUL, so that no
// name leaves the folder or hides in it.
std::optional<std::string> localFileName(std::string_view objectPath);

// The file being replaced, looked at without following a link.
struct TargetFile {
  enum Kind { Missing, Regular, Link, Other } kind = Missing;
  mode_t mode = 0;  // permission bits of a regular file
};
TargetFile inspectTarget(int dirFd, const std::string& name);

// name + ".upg" in the folder, created fresh (a stale file or link of that
// name is removed first, never followed) with mode 0600. Removed again unless
// commit() succeeds.
class StagedFile {
 public:
  static std::optional<StagedFile> create(int dirFd, const std::string& name, std::string* error);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  int fd() const { return m_fd; }
  // Flushes to disk, gives the file mode and renames it over name in one
  // step, so the old file stays whole until the new one is complete.
  bool commit(mode_t mode, std::string* error);

 private:
  StagedFile(int dirFd, std::string name, int fd)
      : m_dirFd(dirFd), m_name(std::move(name)), m_fd(fd) {}
  int m_dirFd;
  std::string m_name;
  int m_fd;
};

}  // namespace brivane::update
