// SPDX-License-Identifier: GPL-2.0-or-later
// Finding and stopping running copies of the product's program.
#include "update/RunningProduct.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace brivane::update {

namespace {

bool runs(pid_t pid, const std::string& programPath) {
  char link[4096];
  const std::string proc = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(proc.c_str(), link, sizeof link);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) return false;
  const std::string exe(link, static_cast<size_t>(n));
  return exe == programPath || exe == programPath + " (deleted)";
}

int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool pidfdSignal(int fd, int sig) {
  return syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) == 0;
}

// True once the process behind fd has ended (a zombie counts as ended).
bool waitEnded(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

}  // namespace

std::vector<pid_t> findRunningProgram(const std::string& programPath) {
  std::vector<pid_t> found;
  struct Closer {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Closer> dir(opendir("/proc"));
  if (!dir) return found;
  while (const dirent* e = readdir(dir.get())) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end || pid == getpid()) continue;
    if (runs(static_cast<pid_t>(pid), programPath)) found.push_back(static_cast<pid_t>(pid));
  }
  return found;
}

bool stopRunningProgram(const std::vector<pid_t>& pids, const std::string& programPath,
                        std::chrono::milliseconds grace) {
  // A pidfd names one process for good, so a number reused after the product
  // ended can never lead to signalling somebody else.
  std::vector<int> fds;
  for (pid_t pid : pids) {
    const int fd = pidfdOpen(pid);
    if (fd < 0) continue;  // already gone
    if (runs(pid, programPath) && pidfdSignal(fd, SIGTERM))
      fds.push_back(fd);
    else
      ::close(fd);
  }
  bool allEnded = true;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (int fd : fds) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!waitEnded(fd, std::max(left, std::chrono::milliseconds(0)))) {
      pidfdSignal(fd, SIGKILL);
      allEnded = waitEnded(fd, std::chrono::seconds(2)) && allEnded;
    }
    ::close(fd);
  }
  return allEnded;
}

}  // namespace brivane::update
