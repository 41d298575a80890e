// SPDX-License-Identifier: GPL-2.0-or-later
// The update program without a window: its exit codes and printed lines,
// run as a user runs it, from a copy in the product's folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "tests/support/Printed.h"
#include "tests/support/WaitFor.h"
#include "tests/update/UpdateTestTools.h"

namespace brivane::test {
namespace {

namespace fs = std::filesystem;

class BatchUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy_file(UPDATE_PROGRAM, program()); }
  std::string program() const { return (folder.path() / "update").string(); }
  ProgramRun run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    return runProgram(program(), args, env);
  }

  AnswerServer server;
  TempFolder folder;
};

TEST_F(BatchUpdateTest, ExitCodesTellWhatHappened) {
  const std::string longPath = "/" + std::string(200, 'u') + ".ini";
  server.setAnswers({{"/new.ini", {200, "[Brivane]\nVERSION=2.2\nFILE0=/files/app\n"}},
                     {"/same.ini", {200, "[Brivane]\nVERSION=2.1\n"}},
                     {longPath, {200, "[Brivane]\nVERSION=2.1\n"}},
                     {"/broken.ini", {200, "[Brivane]\nVERSION=2.2\nFILE0=/files/broken\n"}},
                     {"/files/app", {200, "new app"}},
                     {"/files/broken", {500, "error page"}}});
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // expected in stdout; empty: stdout stays empty
    std::string err;  // expected in stderr; empty: stderr stays empty
    const char* why;
  } cases[] = {
      {{"--batch"}, 2, "", "usage:update [program] [ver] [URL]", "no arguments"},
      {{"--batch", "Brivane", "2.1"}, 2, "", "usage:update", "two arguments"},
      {{"Brivane", "2.1", server.url("/x"), "--batch", "--force"}, 2, "", "usage:", "unknown flag"},
      {{"--batch", "Brivane", "2.1", "ftp://127.0.0.1/update.ini"},
       2,
       "",
       "[URL] require https:// (http:// only to this computer) ",
       "not http"},
      {{"Brivane", "2.1", server.url("/same.ini"), "--batch"},
       3,
       "Linking update server...\nReading version information...\nYour product is the last "
       "version.\n",
       "",
       "same version, flag last"},
      {{"--batch", "Brivane", "2.1", server.url(longPath)},
       3,
       "Your product is the last version.",
       "",
       "a 200-character address is taken whole"},
      {{"--batch", "Brivane", "2.1", server.url("/new.ini")},
       0,
       "Found the lastest version: Brivane 2.2\nDownloading the program: /files/app\n"
       "/files/appUpdating is finished!\nUpdating is finished!\n",
       "",
       "newer version installed"},
      {{"--batch", "Brivane", "2.1", server.url("/broken.ini")},
       1,
       "/files/broken is not updated: the server answered HTTP 500",
       "",
       "a file fails"},
      {{"--batch", "Brivane", "2.1", server.url("/missing.ini")},
       1,
       "Linking update server is failed!",
       "HTTP 404",
       "no description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_TRUE(printedAsExpected(r.out, c.out)) << "stdout";
    EXPECT_TRUE(printedAsExpected(r.err, c.err)) << "stderr";
  }
  EXPECT_EQ(readFile(folder.path() / "app"), "new app");
}

// With a proxy on this computer set for the program, a connection attempt
// for the refused address would arrive at our server: none may.
TEST_F(BatchUpdateTest, PlainHttpToAnotherComputerIsRefusedWithoutConnecting) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(server.port());
  const ProgramRun r =
      run({"--batch", "Brivane", "2.1", "http://updates.example.com/update.ini"},
          {"http_proxy=" + proxy, "HTTP_PROXY=" + proxy, "no_proxy=", "NO_PROXY="});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "[URL] require https:// (http:// only to this computer) \n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(BatchUpdateTest, HttpsCertificatesAreVerified) {
  AnswerServer tls(true);
  tls.setAnswers({{"/update.ini", {200, "[Brivane]\nVERSION=2.2\n"}}});
  const ProgramRun r = run({"--batch", "Brivane", "2.1", tls.url("/update.ini")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Linking update server is failed!"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("certificate"), std::string::npos) << r.err;
}

// Unless told to stop it, the running product keeps running and its files
// are replaced all the same; told to, it is asked to quit.
TEST_F(BatchUpdateTest, ARunningProductIsStoppedOnlyWhenAsked) {
  server.setAnswers({{"/new.ini", {200, "[Brivane]\nVERSION=2.2\nFILE0=/files/Brivane\n"}},
                     {"/files/Brivane", {200, "new program"}}});
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "--stop-running" : "left running");
    const fs::path product = folder.path() / "Brivane";
    fs::remove(product);
    fs::copy_file("/bin/sleep", product);
    const pid_t pid = startProgram(product, {"30"});
    EXPECT_TRUE(waitUntil([&] { return runsProgram(pid, product); }));
    std::vector<std::string> args{"--batch", "Brivane", "2.1", server.url("/new.ini")};
    if (stop) args.push_back("--stop-running");
    const ProgramRun r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Please exit the product before updating."), std::string::npos) << r.out;
    EXPECT_EQ(readFile(product), "new program");
    if (stop) {
      const int status = reap(pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    } else {
      int status = 0;
      EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);  // still running
      kill(pid, SIGKILL);
      reap(pid);
    }
  }
}

}  // namespace
}  // namespace brivane::test
