// SPDX-License-Identifier: GPL-2.0-or-later
// brivane-cli run as a user runs it: its own stdout and stderr, its exit
// code or signal, and signals sent while it works.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "tests/support/WaitFor.h"

namespace brivane::test {

struct CliRun {
  int exitCode = -1;  // 128 + N when killed by signal N, as a shell shows it
  std::string out, err;
};

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct CliSetup {
  std::string cwd;                  // where it runs; a fresh folder when empty
  std::vector<std::string> env;     // NAME=value, after the test's settings folders
  uint64_t fileSizeLimitBytes = 0;  // ulimit -f for this run
};

inline CliSetup inFolder(const std::string& cwd) {
  CliSetup s;
  s.cwd = cwd;
  return s;
}
inline CliSetup withEnvironment(const std::vector<std::string>& env) {
  CliSetup s;
  s.env = env;
  return s;
}
inline CliSetup withFileSizeLimit(uint64_t bytes) {
  CliSetup s;
  s.fileSizeLimitBytes = bytes;
  return s;
}

class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const CliSetup& setup = {}) {
    static const std::string home = freshTempDir("cli-home");
    std::string logs = freshTempDir("cli-log");
    m_out = logs + "/out";
    m_err = logs + "/err";
    std::string program = binDir() + "/brivane-cli";
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_DATA_HOME=" + home + "/data",
                                    "PATH=" + std::string(getenv("PATH"))};
    for (const auto& e : setup.env) {
      // A variable given again replaces the default: getenv takes the first.
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& d) { return d.rfind(name, 0) == 0; });
      env.push_back(e);
    }
    std::string cwd = setup.cwd.empty() ? logs : setup.cwd;
    m_pid = ::fork();
    if (m_pid == 0) {
      int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      if (setup.fileSizeLimitBytes) {
        rlimit limit{setup.fileSizeLimitBytes, setup.fileSizeLimitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::signal(SIGPIPE, SIG_DFL);
      std::vector<char*> argv{program.data()};
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~CliProcess() {
    if (m_pid > 0 && !m_done) {
      ::kill(m_pid, SIGKILL);
      wait();
    }
  }
  bool running() {
    if (m_done) return false;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) finish(status);
    return !m_done;
  }
  void signal(int s) { ::kill(m_pid, s); }
  pid_t pid() const { return m_pid; }
  // Waits for path to hold at least minBytes while the process runs. False
  // when the process ended first (or a hung test met the deadline).
  bool waitForFile(const std::string& path, off_t minBytes) {
    bool there = false;
    waitUntil([&] {
      struct stat st {};
      there = ::stat(path.c_str(), &st) == 0 && st.st_size >= minBytes;
      return there || !running();
    });
    return there && running();
  }
  CliRun wait() {
    if (!m_done) {
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      finish(status);
    }
    return CliRun{m_exitCode, fileText(m_out), fileText(m_err)};
  }

 private:
  void finish(int status) {
    m_done = true;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t m_pid = -1;
  bool m_done = false;
  int m_exitCode = -1;
  std::string m_out, m_err;
};

inline CliRun runCli(const std::vector<std::string>& args, const CliSetup& setup = {}) {
  return CliProcess(args, setup).wait();
}

}  // namespace brivane::test
