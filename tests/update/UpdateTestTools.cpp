// SPDX-License-Identifier: GPL-2.0-or-later
// What the updater's tests share: a real HTTP server on 127.0.0.1, folders,
// programs.
#include "tests/update/UpdateTestTools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tests/support/WaitFor.h"

// The parent's environment, copied into every child before the extra entries.
extern char** environ;

namespace brivane::test {

namespace fs = std::filesystem;

namespace {

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Starts program by its full path (posix_spawn does no PATH search), with program as argv[0].
// stdout and stderr go to files created with mode 0600 and truncated when a path is given, and are
// inherited otherwise. It throws when the start fails.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const char* outPath, const char* errPath) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outPath)
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (errPath)
    posix_spawn_file_actions_addopen(&actions, 2, errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

}  // namespace

// The empty table is written before the server starts, so routes.json exists at its first request.
// With tls, openssl makes a one-day self-signed certificate for IP 127.0.0.1. The server's stdout
// is the port file, and the constructor throws if no port appears.
AnswerServer::AnswerServer(bool tls) : m_tls(tls) {
  char pattern[] = "/tmp/brivane-server-XXXXXX";
  m_dir = mkdtemp(pattern);
  setAnswers({});
  std::vector<std::string> args{ANSWER_SERVER, (m_dir / "routes.json").string(),
                                (m_dir / "log").string()};
  if (tls) {
    const std::string cert = (m_dir / "cert.pem").string(), key = (m_dir / "key.pem").string();
    const ProgramRun made = runProgram(
        "/usr/bin/openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    if (made.exitCode != 0) throw std::runtime_error("openssl: " + made.err);
    args.push_back(cert);
    args.push_back(key);
  }
  const fs::path portFile = m_dir / "port";
  m_pid = spawn("/usr/bin/python3", args, {}, portFile.c_str(), nullptr);
  // The port file may still be empty while the server starts. It is re-read until a nonzero number
  // parses.
  waitUntil([&] {
    std::istringstream(readFile(portFile)) >> m_port;
    return m_port != 0;
  });
  if (m_port == 0) throw std::runtime_error("the answer server did not start");
}

AnswerServer::~AnswerServer() {
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
  fs::remove_all(m_dir);
}

// Builds one JSON object keyed by path, e.g. {"/x":{"status":200,"body":"new x"}}. "length" is
// added only when announcedBytes is 0 or more, and "hang" only when it is set.
void AnswerServer::setAnswers(const std::map<std::string, Answer>& answers) {
  std::string json = "{";
  for (const auto& [path, a] : answers) {
    if (json.size() > 1) json += ",";
    json += jsonString(path) + ":{\"status\":" + std::to_string(a.status) +
            ",\"body\":" + jsonString(a.body) + (a.hang ? ",\"hang\":true" : "");
    if (a.announcedBytes >= 0) json += ",\"length\":" + std::to_string(a.announcedBytes);
    json += "}";
  }
  // Replaced in one step: the server reads the table at every request.
  writeFile(m_dir / "routes.tmp", json + "}");
  fs::rename(m_dir / "routes.tmp", m_dir / "routes.json");
}

std::string AnswerServer::url(const std::string& path) const {
  return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

// One entry per line of the server's log file.
std::vector<std::string> AnswerServer::requests() const {
  std::vector<std::string> lines;
  std::istringstream in(readFile(m_dir / "log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "brivane-update-test-XXXXXX").string();
  m_path = mkdtemp(pattern.data());
}

TempFolder::~TempFolder() { fs::remove_all(m_path); }

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The output files live in a TempFolder that is removed on return. The exit code is 128 plus the
// signal number when the program was killed by a signal.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv) {
  TempFolder output;
  const fs::path out = output.path() / "out", err = output.path() / "err";
  const pid_t pid = spawn(program, args, extraEnv, out.c_str(), err.c_str());
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(out),
          readFile(err)};
}

// stdout is discarded, and stderr is shared with the test.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args) {
  return spawn(program, args, {}, "/dev/null", nullptr);
}

// Polls with WNOHANG, where waitpid returns 0 while pid still runs. It returns the status only
// when the ended process is pid itself.
int reap(pid_t pid) {
  int status = 0;
  pid_t ended = 0;
  waitUntil([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; });
  return ended == pid ? status : -1;
}

// Compares the /proc exe link. The error_code turns a missing process into an empty path, and so
// into false.
bool runsProgram(pid_t pid, const fs::path& program) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program;
}

// SigIgn is a hex mask with bit signal-1 per signal. For SIGTERM (15), that is bit 14, i.e.
// 0x4000.
bool ignoresSignal(pid_t pid, int signal) {
  std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  return false;
}

}  // namespace brivane::test
