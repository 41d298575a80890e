// SPDX-License-Identifier: GPL-2.0-or-later
// Shell "open" through xdg-open, started by fork and exec.
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ShellOpen.h"

namespace brivane::platform {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Resolved before fork: the PATH search allocates, which the child of a
// threaded process must not do.
std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    size_t length = end == std::string::npos ? path.size() - start : end - start;
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // assigning a literal to a string or on the temporaries of operator+.
    std::string candidate;
    if (length == 0)
      candidate.push_back('.');
    else
      candidate.append(path, start, length);
    candidate += '/';
    candidate += name;
    if (isExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

[[noreturn]] void failChild(int reportFd) {
  int err = errno;
  ssize_t ignored = ::write(reportFd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

std::string cannotStart(const std::string& name, int errnum) {
  return "cannot start " + name + ": " + std::strerror(errnum);
}

void closeIfOpen(int fd) {
  if (fd >= 0) ::close(fd);
}

// Runs in the forked child and never returns. Forks again so that the
// program is adopted by init and never becomes our zombie; only
// async-signal-safe calls from here on.
[[noreturn]] void execInGrandchild(const char* program, char* const* args, int devNull,
                                   int reportFd) {
  pid_t grandchild = fork();
  if (grandchild < 0) failChild(reportFd);
  if (grandchild > 0) _exit(0);
  setsid();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (devNull >= 0) dup2(devNull, STDIN_FILENO);
  // Whatever descriptors the program holds (movie files, the instance
  // lock) must not leak into the opened application.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  execv(program, args);
  failChild(reportFd);
}

// Reaps the child and reads the report pipe, which it closes: true when the
// grandchild's exec failed, with its errno in *childErrno.
bool execFailed(pid_t child, int reportFd, int* childErrno) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ssize_t n;
  do {
    n = ::read(reportFd, childErrno, sizeof *childErrno);
  } while (n < 0 && errno == EINTR);
  ::close(reportFd);
  return n == static_cast<ssize_t>(sizeof *childErrno);
}

}  // namespace

bool startDetached(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program to start";
    return false;
  }
  std::string program = findProgram(argv[0]);
  if (program.empty()) {
    if (error) {
      *error = "cannot find the program ";
      *error += argv[0];
    }
    return false;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The grandchild reports a failed exec through this pipe; a successful exec
  // closes it (close-on-exec), which the parent reads as end of file.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (error) *error = cannotStart(argv[0], errno);
    closeIfOpen(devNull);
    return false;
  }
  pid_t child = fork();
  if (child < 0) {
    int saved = errno;
    ::close(report[0]);
    ::close(report[1]);
    closeIfOpen(devNull);
    if (error) *error = cannotStart(argv[0], saved);
    return false;
  }
  if (child == 0) execInGrandchild(program.c_str(), args.data(), devNull, report[1]);
  ::close(report[1]);
  closeIfOpen(devNull);
  int childErrno = 0;
  if (execFailed(child, report[0], &childErrno)) {
    if (error) *error = cannotStart(program, childErrno);
    return false;
  }
  return true;
}

bool shellOpen(const std::string& target, std::string* error) {
  if (target.empty()) {
    if (error) *error = "nothing to open";
    return false;
  }
  std::string arg = target[0] == '-' ? "./" + target : target;
  std::string why;
  if (!startDetached({"xdg-open", arg}, &why)) {
    if (error) *error = why + " (xdg-open comes with the xdg-utils package)";
    return false;
  }
  return true;
}

}  // namespace brivane::platform
