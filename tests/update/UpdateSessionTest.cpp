// SPDX-License-Identifier: GPL-2.0-or-later
// Checking and installing against a real HTTP server on 127.0.0.1, into a
// real folder; finding and stopping a real running product.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "tests/support/WaitFor.h"
#include "tests/update/UpdateTestTools.h"
#include "update/PackageOwner.h"
#include "update/RunningProduct.h"
#include "update/UpdateSession.h"

namespace brivane::update {
namespace {

namespace fs = std::filesystem;
using test::Answer;

// SHA-256 of "new b".
constexpr const char* kNewBSha256 =
    "edb4e7dcf53a28bf272c6a678749c3d97e77f7d3f87bd23cb13004ad50fbef65";

class UpdateSessionTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite: curl is initialised before any session exists, and a single
  // server process is started and waited for rather than one per test.
  static void SetUpTestSuite() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    s_server = new test::AnswerServer;
  }
  // Deleting the server sends its process SIGTERM, waits for it and removes its folder.
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }

  // Puts the description under /update.ini and sends the whole table, so file answers stored in
  // answers before the call are served too. Then it replaces the session, so install() and
  // reports() always refer to the last check. The result of checkUpdateUrl is dereferenced, so the
  // address must pass it.
  UpdateSession::Check check(const std::string& ini, const std::string& installed = "2.1") {
    answers["/update.ini"] = {200, ini};
    s_server->setAnswers(answers);
    HttpOptions http;
    // A one-second stall limit makes the row whose server accepts and never answers fail quickly.
    http.stallSeconds = 1;
    SessionHooks hooks;
    // The hooks capture this, so statuses and errors keep growing across checks in one test unless
    // a test clears them.
    hooks.status = [this](const std::string& text) { statuses.push_back(text); };
    hooks.error = [this](const std::string& text) { errors.push_back(text); };
    session = std::make_unique<UpdateSession>("Brivane", installed,
                                              *checkUpdateUrl(s_server->url("/update.ini")),
                                              folder.path().string(), http, hooks);
    return session->check();
  }
  fs::path at(const std::string& name) const { return folder.path() / name; }
  // Looks only at the top level of the folder; any leftover .upg entry counts as a staged file, a
  // planted link included.
  bool noStagedFiles() const {
    for (const auto& e : fs::directory_iterator(folder.path()))
      if (e.path().extension() == ".upg") return false;
    return true;
  }

  static test::AnswerServer* s_server;
  test::TempFolder folder;
  // Kept across calls within a test; check only overwrites the /update.ini entry.
  std::map<std::string, Answer> answers;
  std::vector<std::string> statuses, errors;
  std::unique_ptr<UpdateSession> session;
};

test::AnswerServer* UpdateSessionTest::s_server = nullptr;

// old-link is a hard link to the same inode as Brivane. Writing new bytes into the existing file
// would show through old-link; replacing the file by rename leaves old-link with the old contents.
TEST_F(UpdateSessionTest, NewerVersionReplacesFilesThroughRenameKeepingTheirMode) {
  test::writeFile(at("Brivane"), "old program");
  fs::permissions(at("Brivane"), fs::perms(0750));
  fs::create_hard_link(at("Brivane"), at("old-link"));
  answers["/files/Brivane"] = {200, "new program"};
  answers["/files/readme.txt"] = {200, "new readme"};
  answers["/files/null.mism.plugin"] = {200, "new plugin"};
  ASSERT_EQ(check("[Brivane]\nVERSION=2.2\nFILE0=/files/Brivane\nFILE1=/files/readme.txt\n"
                  "FILE2=/files/null.mism.plugin\n"),
            UpdateSession::Check::Newer);
  EXPECT_EQ(statuses.back(), "Found the lastest version: Brivane 2.2");
  ASSERT_TRUE(session->install());

  EXPECT_EQ(test::readFile(at("Brivane")), "new program");
  // A new file in place of the old one: the old one was never written into.
  EXPECT_EQ(test::readFile(at("old-link")), "old program");
  // The replaced program keeps its 0750 mode. The two files that did not exist get 0644 for the
  // readme and 0755 for the plugin.
  EXPECT_EQ(fs::status(at("Brivane")).permissions(), fs::perms(0750));
  EXPECT_EQ(fs::status(at("readme.txt")).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(at("null.mism.plugin")).permissions(), fs::perms(0755));
  EXPECT_TRUE(noStagedFiles());
  // One report per FILEn entry, each marked installed.
  ASSERT_EQ(session->reports().size(), 3u);
  for (const auto& r : session->reports()) EXPECT_TRUE(r.installed) << r.path;
  // Each file produces two statuses, "Downloading…" and then its path joined with no space to
  // "Updating is finished!". A final status closes the run.
  const std::vector<std::string> expected{"Linking update server...",
                                          "Reading version information...",
                                          "Found the lastest version: Brivane 2.2",
                                          "Downloading the program: /files/Brivane",
                                          "/files/BrivaneUpdating is finished!",
                                          "Downloading the program: /files/readme.txt",
                                          "/files/readme.txtUpdating is finished!",
                                          "Downloading the program: /files/null.mism.plugin",
                                          "/files/null.mism.pluginUpdating is finished!",
                                          "Updating is finished! \n"};
  EXPECT_EQ(statuses, expected);
}

// Each row makes a new session through check. An ini without VERSION is taken as 1.0, a section
// for another product is ignored, and 2.10 must compare equal to 2.1.
TEST_F(UpdateSessionTest, VersionsThatAreNotNewerSaySo) {
  struct Case {
    const char* ini;
    const char* installed;
    UpdateSession::Check result;
    const char* why;
  } cases[] = {
      {"[Brivane]\nVERSION=2.1\n", "2.1", UpdateSession::Check::Latest, "same version"},
      {"[Brivane]\nVERSION=2.10\n", "2.1", UpdateSession::Check::Latest, "2.10 is 2.1"},
      {"[Brivane]\nFILE0=/x\n", "1.0", UpdateSession::Check::Latest, "no VERSION counts as 1.0"},
      {"[Brivane]\nFILE0=/x\n", "0.9", UpdateSession::Check::Newer, "1.0 is newer than 0.9"},
      {"[Other]\nVERSION=9\n", "2.1", UpdateSession::Check::Latest, "another product's section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Cleared so that statuses.back() comes from this row's check.
    statuses.clear();
    EXPECT_EQ(check(c.ini, c.installed), c.result);
    if (c.result == UpdateSession::Check::Latest) {
      EXPECT_EQ(statuses.back(), "Your product is the last version. \n");
    }
  }
}

// Built by hand with default HttpOptions. An HTTP 500 must fail the check even though its body is
// a valid description. install() after a failed check must refuse.
TEST_F(UpdateSessionTest, AFailedDescriptionNamesTheReason) {
  answers["/update.ini"] = {500, "[Brivane]\nVERSION=9\n"};
  s_server->setAnswers(answers);
  SessionHooks hooks;
  hooks.status = [this](const std::string& text) { statuses.push_back(text); };
  hooks.error = [this](const std::string& text) { errors.push_back(text); };
  UpdateSession failing("Brivane", "2.1", *checkUpdateUrl(s_server->url("/update.ini")),
                        folder.path().string(), {}, hooks);
  EXPECT_EQ(failing.check(), UpdateSession::Check::Failed);
  EXPECT_EQ(statuses.back(), "Linking update server is failed! ");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("HTTP 500"), std::string::npos) << errors[0];
  EXPECT_FALSE(failing.install());
}

// FILE0 always installs; FILE1 fails in one way per row, must leave its old
// file as it was and stop the update.
TEST_F(UpdateSessionTest, AFailingFileStopsTheUpdateAndLeavesItsOldCopy) {
  // The answer rows use Answer's fields in order. {200, "new", 5000} announces 5000 bytes but
  // sends 3. {200, "", -1, true} hangs, so the one-second stall limit ends it with curl's
  // "Operation too slow".
  struct Case {
    std::string path;
    Answer answer;
    std::string extraIni;
    std::string status;  // expected last status, or the reason's words
    const char* why;
  } cases[] = {
      {"/files/b", {404, "gone"}, "", "/files/b is not exist. ", "missing on the server"},
      {"/files/b", {500, "error page"}, "", "HTTP 500", "an error page is not the file"},
      {"/files/b", {200, "new", 5000}, "", "ended after 3 of 5000 bytes", "cut short"},
      {"/files/b",
       {200, "new b"},
       "FILE1SHA256=" + std::string(64, '0') + "\n",
       "SHA-256 does not match",
       "wrong checksum"},
      {"/files/b", {200, "new b"}, "FILE1SHA256=abc\n", "not 64 hex digits", "bad checksum"},
      {"/files/b", {200, "", -1, true}, "", "Operation too slow", "accepts, never answers"},
      {"/files/.b", {200, "new b"}, "", "file name is not allowed", "hidden name"},
      {"/files/a\\b", {200, "new b"}, "", "file name is not allowed", "backslash"},
      {"/files/301", {301, "moved"}, "", "HTTP 301", "redirects are not followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    statuses.clear();
    // Both old files are rewritten each row, because the previous row's FILE0 has already replaced
    // a.
    test::writeFile(at("a"), "old a");
    test::writeFile(at("b"), "old b");
    // The table is replaced rather than added to, so the previous row's FILE1 path is not served
    // any more.
    answers = {{"/files/a", {200, "new a"}}, {c.path, c.answer}};
    ASSERT_EQ(check("[Brivane]\nVERSION=3\nFILE0=/files/a\nFILE1=" + c.path + "\n" + c.extraIni),
              UpdateSession::Check::Newer);
    // The update fails as a whole, but FILE0 stays installed. The last status must name both the
    // reason and FILE1's path, and the second report must say not installed.
    EXPECT_FALSE(session->install());
    EXPECT_EQ(test::readFile(at("a")), "new a");
    EXPECT_EQ(test::readFile(at("b")), "old b");
    EXPECT_TRUE(noStagedFiles());
    EXPECT_NE(statuses.back().find(c.status), std::string::npos) << statuses.back();
    EXPECT_NE(statuses.back().find(c.path), std::string::npos) << statuses.back();
    ASSERT_EQ(session->reports().size(), 2u);
    EXPECT_FALSE(session->reports()[1].installed);
  }
}

// FILE0SHA256 holds the lowercase hex digest of the served body "new b", so the install goes
// through.
TEST_F(UpdateSessionTest, AMatchingChecksumInstalls) {
  answers["/files/b"] = {200, "new b"};
  ASSERT_EQ(
      check(std::string("[Brivane]\nVERSION=3\nFILE0=/files/b\nFILE0SHA256=") + kNewBSha256 + "\n"),
      UpdateSession::Check::Newer);
  EXPECT_TRUE(session->install()) << statuses.back();
  EXPECT_EQ(test::readFile(at("b")), "new b");
}

// Two links lead outside the folder: linked points to a file there, and x.upg sits under the
// staging name for x. The install must fail on linked, with no write through either link and no
// file beside the folder.
TEST_F(UpdateSessionTest, NeverWritesOutsideTheFolderNorThroughALink) {
  test::TempFolder outside;
  test::writeFile(outside.path() / "target", "not yours");
  fs::create_symlink(outside.path() / "target", at("linked"));
  fs::create_symlink(outside.path() / "staged", at("x.upg"));  // planted staging name
  // The address /files/../x reaches the server as /x, so x is installed from this answer, into the
  // folder.
  answers["/x"] = {200, "new x"};                              // the address's "/files/.." goes
  answers["/files/linked"] = {200, "new linked"};
  ASSERT_EQ(check("[Brivane]\nVERSION=3\nFILE0=/files/../x\nFILE1=/files/linked\n"),
            UpdateSession::Check::Newer);
  EXPECT_FALSE(session->install());
  EXPECT_EQ(test::readFile(at("x")), "new x");
  // The ".." in FILE0 must not lead the staging file up into the folder's parent.
  EXPECT_FALSE(fs::exists(folder.path().parent_path() / "x.upg"));
  EXPECT_FALSE(fs::exists(outside.path() / "staged"));
  EXPECT_TRUE(fs::is_symlink(at("linked")));
  EXPECT_EQ(test::readFile(outside.path() / "target"), "not yours");
  EXPECT_NE(statuses.back().find("linked is a symbolic link"), std::string::npos);
}

// A package's files are the package manager's: the updater leaves them to it.
TEST_F(UpdateSessionTest, LeavesAFolderOfTheSystemsPackageManagerAlone) {
  // packageOwning yields the owning package's name, or an empty string for an unowned, missing,
  // wildcard or relative path. The test skips on systems without dpkg owning this folder.
  const std::string managed = "/usr/share/doc/dpkg";
  const std::string owner = packageOwning(managed + "/");
  if (owner.empty()) GTEST_SKIP() << "no dpkg that owns " << managed;
  EXPECT_EQ(owner.substr(0, 4), "dpkg");
  EXPECT_EQ(packageOwning(folder.path().string()), "");
  EXPECT_EQ(packageOwning("/usr/share/doc/no-such-package-folder"), "");
  EXPECT_EQ(packageOwning("/usr/share/doc/dpk*"), "");  // a pattern, not a path
  EXPECT_EQ(packageOwning("relative"), "");

  answers["/files/brivane-update-test"] = {200, "new"};
  answers["/update.ini"] = {200, "[Brivane]\nVERSION=2.2\nFILE0=/files/brivane-update-test\n"};
  s_server->setAnswers(answers);
  SessionHooks hooks;
  hooks.status = [this](const std::string& text) { statuses.push_back(text); };
  // This session has no error hook. The check still finds the newer version, but install must
  // refuse and create nothing in the managed folder.
  UpdateSession managedSession("Brivane", "2.1", *checkUpdateUrl(s_server->url("/update.ini")),
                               managed, HttpOptions{}, hooks);
  ASSERT_EQ(managedSession.check(), UpdateSession::Check::Newer);
  EXPECT_FALSE(managedSession.install());
  EXPECT_FALSE(fs::exists(managed + "/brivane-update-test"));
  EXPECT_EQ(statuses.back(),
            "Brivane in /usr/share/doc/dpkg was installed by the package " + owner +
                ": install the newer version through the system's package manager.");
}

// /bin/sleep is copied under the product's name, so the process's executable is the product path.
// waitUntil covers the time between spawning and exec.
TEST(RunningProduct, FindsAndStopsTheProgramOfTheFolder) {
  test::TempFolder folder;
  const fs::path product = folder.path() / "Brivane";
  fs::copy_file("/bin/sleep", product);
  const pid_t pid = test::startProgram(product, {"30"});
  std::vector<pid_t> found;
  test::waitUntil([&] { return !(found = findRunningProgram(product)).empty(); });
  EXPECT_EQ(found, std::vector<pid_t>{pid});
  EXPECT_TRUE(findRunningProgram(folder.path() / "Other").empty());

  // Plain sleep does not handle SIGTERM, so the default request to quit ends it and no kill is
  // needed.
  EXPECT_TRUE(stopRunningProgram(found, product));
  const int status = test::reap(pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);  // asked, not killed
}

TEST(RunningProduct, KillsAProgramThatIgnoresTheRequestToQuit) {
  test::TempFolder folder;
  const fs::path product = folder.path() / "Brivane";
  fs::copy_file("/bin/sh", product);
  // The shell ignores SIGTERM and keeps running; only SIGKILL ends it.
  const pid_t pid =
      test::startProgram(product, {"-c", "trap '' TERM; while :; do sleep 0.1; done"});
  // Whatever fails below, the shell must not outlive the test: it would
  // hold the test's output open and stall the whole run.
  struct KillOnExit {
    pid_t pid;
    ~KillOnExit() {
      if (pid > 0) ::kill(pid, SIGKILL);
    }
  } guard{pid};
  // Between fork and exec the shell's children still run the product's
  // file, so they may be found too; the shell itself must be.
  auto foundShell = [&] {
    const std::vector<pid_t> found = findRunningProgram(product);
    return std::find(found.begin(), found.end(), pid) != found.end();
  };
  ASSERT_TRUE(test::waitUntil(foundShell));
  // Until the trap is set, a SIGTERM would still end the shell. Waiting for SigIgn makes sure the
  // SIGKILL path is the one tested.
  ASSERT_TRUE(test::waitUntil([&] { return test::ignoresSignal(pid, SIGTERM); }))
      << "the shell never set its trap";
  // After 300 ms without the process ending, stopRunningProgram must fall back to SIGKILL.
  EXPECT_TRUE(stopRunningProgram({pid}, product, std::chrono::milliseconds(300)));
  const int status = test::reap(pid);
  // Once reaped, the pid may belong to another process, so the guard must not signal it.
  guard.pid = 0;
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
}  // namespace brivane::update
