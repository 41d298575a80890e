// SPDX-License-Identifier: GPL-2.0-or-later
// Output files: new names created exclusively, existing ones replaced by rename.
#include "audio/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brivane {

namespace {

// Read once: umask() can only be read by setting it, which is no business of a
// writer running beside other threads.
mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

// A fresh name in the folder of path, so that the final rename stays on one
// file system and is atomic. Visible, so that a file left by a killed job is
// found and recognised.
std::string temporaryTemplate(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Leave room for the suffix within the 255 bytes a name may have.
  if (base.size() > 200) base.resize(200);
  return dir + base + ".part-XXXXXX";
}

}  // namespace

OutputFile::~OutputFile() {
  if (isOpen()) discard();
}

namespace {
// A link to a device or a pipe (/dev/stdout, a link to a FIFO) stands for
// that device: it is written as given, like the device itself.
bool linksToStream(const std::string& name) {
  struct stat target {};
  return ::stat(name.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
}
}  // namespace

bool OutputFile::existsAsFile(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) || (S_ISLNK(st.st_mode) && !linksToStream(name));
}

void OutputFile::reset() {
  m_fd = -1;
  m_ownsFd = false;
  m_seekable = false;
  m_created = false;
  m_writing.clear();
}

bool OutputFile::open(const std::string& path, ExistingFile existing) {
  if (isOpen()) discard();
  m_path = path;
  m_error.clear();
  auto fail = [this](int err) {
    m_error = std::strerror(err);
    reset();
    errno = err;
    return false;
  };
  if (path == "-") {
    m_fd = STDOUT_FILENO;
    return true;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(errno);
    // O_EXCL: a name that appeared since the check is not overwritten either.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0) return fail(errno);
    m_ownsFd = m_seekable = m_created = true;
    return true;
  }
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode) && (!S_ISLNK(st.st_mode) || linksToStream(path))) {
    // A device or a FIFO: written as given, never created, removed or renamed.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_fd < 0) return fail(errno);
    m_ownsFd = true;
    return true;
  }
  if (existing == ExistingFile::Refuse) return fail(EEXIST);
  std::string name = temporaryTemplate(path);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  m_fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (m_fd < 0) return fail(errno);
  // mkostemp makes the file private; the new file gets the old one's
  // permissions, or a new file's when a link is being replaced.
  mode_t mode = S_ISREG(st.st_mode) ? (st.st_mode & 07777) : (0666 & ~processUmask());
  if (::fchmod(m_fd, mode) != 0) {
    // Only the permissions are off; the file itself is fine.
  }
  m_writing.assign(buffer.data());
  m_ownsFd = m_seekable = m_created = true;
  return true;
}

bool OutputFile::write(const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      m_error = std::strerror(errno);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::commit() {
  if (!isOpen()) return false;
  bool ok = true;
  if (m_ownsFd && ::close(m_fd) != 0) {
    m_error = std::strerror(errno);
    ok = false;
  }
  m_fd = -1;
  if (!m_writing.empty()) {
    if (ok && ::rename(m_writing.c_str(), m_path.c_str()) != 0) {
      m_error = std::strerror(errno);
      ok = false;
    }
    if (!ok) ::unlink(m_writing.c_str());
  }
  reset();
  return ok;
}

void OutputFile::discard() {
  if (!isOpen()) return;
  if (m_ownsFd) ::close(m_fd);
  if (!m_writing.empty())
    ::unlink(m_writing.c_str());
  else if (m_created)
    ::unlink(m_path.c_str());
  reset();
}

}  // namespace brivane
