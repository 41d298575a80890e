// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the system's package manager installed a folder, asked of dpkg.
#include "update/PackageOwner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace brivane::update {

std::string packageOwning(const std::string& folder) {
  // dpkg-query takes a pattern: a path with pattern characters would match
  // other paths than this one.
  if (folder.empty() || folder[0] != '/' || folder.find_first_of("*?[]\\\n") != std::string::npos)
    return "";
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  char* argv[] = {const_cast<char*>("dpkg-query"), const_cast<char*>("-S"), path.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "dpkg-query", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  if (spawned == 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return "";
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  // "brivane: /usr/lib/brivane", or "a, b: /usr/bin" for a folder that
  // several packages share.
  const size_t colon = out.find(": ");
  return colon == std::string::npos ? "" : out.substr(0, colon);
}

}  // namespace brivane::update
