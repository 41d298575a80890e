// SPDX-License-Identifier: GPL-2.0-or-later
// What the updater's tests share: a real HTTP server on 127.0.0.1 answering
// from a table, a temporary product folder, and running programs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brivane::test {

// One answer of the server; see answer_server.py.
struct Answer {
  int status = 200;
  std::string body;
  long announcedBytes = -1;  // Content-Length other than the body's
  bool hang = false;         // accept and never answer
};

class AnswerServer {
 public:
  // tls: serve https with a fresh self-signed certificate for 127.0.0.1.
  explicit AnswerServer(bool tls = false);
  ~AnswerServer();
  AnswerServer(const AnswerServer&) = delete;
  AnswerServer& operator=(const AnswerServer&) = delete;

  // Replaces the whole table; unlisted paths answer 404.
  void setAnswers(const std::map<std::string, Answer>& answers);
  std::string url(const std::string& path) const;
  int port() const { return m_port; }
  // Request paths received so far, in order.
  std::vector<std::string> requests() const;

 private:
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
  bool m_tls;
};

// A fresh folder under the build's temporary space, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs program with args and extra environment entries ("NAME=value"),
// waits for it, and returns what it printed.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv = {});

// Starts program (argv[0] = program) in the background.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args);
// waitpid status of pid once it has ended; -1 when it still runs after a
// deadline that only a hung test meets.
int reap(pid_t pid);
// Whether pid has program as its executable (false while it is still
// between fork and exec, and once it has ended).
bool runsProgram(pid_t pid, const std::filesystem::path& program);
// Whether pid has set signal to be ignored, as a shell's trap '' does.
bool ignoresSignal(pid_t pid, int signal);

}  // namespace brivane::test
