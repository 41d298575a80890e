// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance lock as flock() on a file in the user's runtime folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/InstanceLock.h"

namespace brivane::platform {

namespace {

bool setError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool usableName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

InstanceLock::~InstanceLock() { release(); }

std::string InstanceLock::lockDirectory(std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;
  // /tmp is shared: another user could have made the folder first, to see or
  // steal our lock. Use it only when it is ours and private.
  std::string dir = "/tmp/brivane-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    setError(error, "cannot create " + dir);
    return {};
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    setError(error, "cannot inspect " + dir);
    return {};
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    if (error) *error = dir + " is not a private folder of this user";
    return {};
  }
  return dir;
}

InstanceLock::Result InstanceLock::acquire(const std::string& name, std::string* error) {
  release();
  if (!usableName(name)) {
    if (error) *error = "unusable lock name \"" + name + "\"";
    return Result::Failed;
  }
  std::string dir = lockDirectory(error);
  if (dir.empty()) return Result::Failed;
  std::string path = dir + "/brivane-" + name + ".lock";
  // O_CLOEXEC: a program we start (the shell's "open") must not inherit and
  // so outlive-hold our lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    setError(error, "cannot open " + path);
    return Result::Failed;
  }
  // flock locks belong to the open file, which the kernel closes when the
  // process ends in whatever way: a crashed instance never blocks the next.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    ::close(fd);
    if (saved == EWOULDBLOCK) return Result::HeldElsewhere;
    errno = saved;
    setError(error, "cannot lock " + path);
    return Result::Failed;
  }
  m_fd = fd;
  return Result::Acquired;
}

void InstanceLock::release() {
  if (m_fd >= 0) {
    // Closing drops the lock; the file stays, so no other process can end up
    // locking a file that we have just unlinked.
    ::close(m_fd);
    m_fd = -1;
  }
}

}  // namespace brivane::platform
