// SPDX-License-Identifier: GPL-2.0-or-later
// Files of the product's folder: safe local names and replacement through a
// staged ".upg" copy.
#include "update/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brivane::update {

namespace {

// The staged copy sits next to its target in the same folder, so renameat can replace the target
// in one step.
std::string staged(const std::string& name) { return name + ".upg"; }

std::string systemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// Only the part after the last '/' is kept. "pub/app.bin" gives "app.bin". "dir/" gives an empty
// name, and ".." and "a/.hidden" start with '.', so all three give nullopt.
std::optional<std::string> localFileName(std::string_view objectPath) {
  const size_t slash = objectPath.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? objectPath : objectPath.substr(slash + 1);
  if (name.empty() || name.front() == '.' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::nullopt;
  return std::string(name);
}

// A name fstatat cannot see comes back as Missing. The mode keeps only the permission, setuid,
// setgid and sticky bits.
TargetFile inspectTarget(int dirFd, const std::string& name) {
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISLNK(st.st_mode)) return {TargetFile::Link, 0};
  if (!S_ISREG(st.st_mode)) return {TargetFile::Other, 0};
  return {TargetFile::Regular, static_cast<mode_t>(st.st_mode & 07777)};
}

std::optional<StagedFile> StagedFile::create(int dirFd, const std::string& name,
                                             std::string* error) {
  const std::string upg = staged(name);
  struct stat st {};
  // A leftover .upg is removed first, so the O_EXCL open below can succeed. A directory of that
  // name cannot be unlinked with flags 0 and is reported as an error.
  if (fstatat(dirFd, upg.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode) || unlinkat(dirFd, upg.c_str(), 0) != 0) {
      *error = "cannot remove the old " + upg;
      return std::nullopt;
    }
  }
  // O_EXCL with O_NOFOLLOW makes the open fail, rather than write through a file or link that
  // appeared in between.
  const int fd =
      openat(dirFd, upg.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = systemError(upg.c_str());
    return std::nullopt;
  }
  return StagedFile(dirFd, name, fd);
}

// Setting the old fd to -1 stops the moved-from object's destructor from closing the file or
// removing the .upg.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_dirFd(other.m_dirFd), m_name(std::move(other.m_name)), m_fd(other.m_fd) {
  other.m_fd = -1;
}

// An fd that is still open means commit did not succeed. The staged copy is closed and unlinked,
// and the target stays as it was.
StagedFile::~StagedFile() {
  if (m_fd >= 0) {
    ::close(m_fd);
    unlinkat(m_dirFd, staged(m_name).c_str(), 0);
  }
}

bool StagedFile::commit(mode_t mode, std::string* error) {
  const std::string upg = staged(m_name);
  // On any failure m_fd stays open, so the destructor later removes the .upg. The fsync comes
  // before the rename so the new name never points at data that is not yet on disk.
  if (fchmod(m_fd, mode) != 0 || fsync(m_fd) != 0) {
    *error = systemError(upg.c_str());
    return false;
  }
  if (renameat(m_dirFd, upg.c_str(), m_dirFd, m_name.c_str()) != 0) {
    *error = systemError(m_name.c_str());
    return false;
  }
  ::close(m_fd);
  m_fd = -1;
  // The rename itself must reach the disk, or a crash could bring back the old name.
  fsync(m_dirFd);
  return true;
}

}  // namespace brivane::update
