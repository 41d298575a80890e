// SPDX-License-Identifier: GPL-2.0-or-later
// The updater's rules that need no server: versions, update.ini, addresses,
// local names, the command line.
#include <gtest/gtest.h>

#include "update/CommandLine.h"
#include "update/LocalFile.h"
#include "update/UpdateIni.h"
#include "update/UpdateUrl.h"
#include "update/Version.h"

namespace brivane::update {
namespace {

TEST(Version, ComparesLeadingDecimalNumbers) {
  struct Case {
    const char* latest;
    const char* installed;
    bool newer;
    const char* why;
  } cases[] = {
      {"2.10", "2.1", false, "2.10 is the number 2.1, not a later minor version"},
      {"2.2", "2.1", true, "a greater number"},
      {"2.1.3", "2.1", false, "only the leading number counts"},
      {"10", "9.5", true, "numbers, not texts"},
      {" 3.0", "2.9", true, "leading blanks are skipped"},
      {"inf", "2.1", false, "no infinity from a server"},
      {"1e9", "2.1", false, "no exponents"},
      {"beta", "0.5", false, "no number is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(isNewerVersion(c.latest, c.installed), c.newer) << c.latest << " vs " << c.installed;
  }
}

TEST(UpdateIni, ReadsLikeAProfileFile) {
  const auto ini = UpdateIni::parse(
      "; comment\r\n[Other]\r\nVERSION=9\r\n[brivane]\r\n version = 2.2 \r\nFILE0=\"/a b\"\r\n"
      "file0=/second\r\nbroken line\r\nFILE1=\r\n");
  EXPECT_EQ(ini.value("Brivane", "VERSION"), "2.2");  // names without case, values trimmed
  EXPECT_EQ(ini.value("Brivane", "FILE0"), "/a b");   // quotes removed, first key wins
  EXPECT_EQ(ini.value("Brivane", "FILE1"), "");
  EXPECT_EQ(ini.value("Brivane", "FILE2"), std::nullopt);
  EXPECT_EQ(ini.value("Other", "VERSION"), "9");
  EXPECT_EQ(UpdateIni::parse("VERSION=3\n[").value("", "VERSION"), std::nullopt);
}

TEST(UpdateUrl, AcceptsHttpsAndPlainHttpOnlyToThisComputer) {
  struct Case {
    const char* url;
    bool accepted;
    bool loopback;
  } cases[] = {
      {"https://updates.example.com/update.ini", true, false},
      {"http://127.0.0.1:8080/update.ini", true, true},
      {"http://127.200.1.1/update.ini", true, true},
      {"http://LOCALHOST/update.ini", true, true},
      {"http://[::1]:99/update.ini", true, true},
      {"http://updates.example.com/update.ini", false, false},
      {"http://128.0.0.1/update.ini", false, false},
      {"http://127.0.0.1.example.com/update.ini", false, false},
      {"http://[::2]/update.ini", false, false},
      {"http://user:secret@127.0.0.1/update.ini", false, false},
      {"ftp://127.0.0.1/update.ini", false, false},
      {"file:///etc/passwd", false, false},
      {"update.ini", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url = checkUpdateUrl(c.url);
    ASSERT_EQ(url.has_value(), c.accepted);
    if (url) {
      EXPECT_EQ(url->loopback, c.loopback);
    }
  }
}

TEST(UpdateUrl, ListedFilesStayOnTheDescriptionsServer) {
  const auto base = checkUpdateUrl("http://127.0.0.1:8080/dir/update.ini");
  ASSERT_TRUE(base);
  EXPECT_EQ(fileUrl(*base, "/files/app"), "http://127.0.0.1:8080/files/app");
  EXPECT_EQ(fileUrl(*base, "files/app"), std::nullopt);
  EXPECT_EQ(fileUrl(*base, "@elsewhere.example.com/app"), std::nullopt);
  EXPECT_EQ(fileUrl(*base, ""), std::nullopt);
}

TEST(LocalFile, NamesNeverLeaveOrHideInTheFolder) {
  struct Case {
    std::string path;
    std::optional<std::string> name;
  } cases[] = {
      {"/files/app", "app"},         {"app", "app"},
      {"/files/../x", "x"},  // only the last part counts
      {"/files/", std::nullopt},     {"/files/..", std::nullopt},
      {"/files/.", std::nullopt},    {"/files/.hidden", std::nullopt},
      {"/files/a\\b", std::nullopt}, {std::string("/files/a\0b", 10), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(localFileName(c.path), c.name);
  }
}

TEST(CommandLine, TakesTheArgumentsAsGivenWithFlagsAnywhere) {
  const std::string longUrl = "http://127.0.0.1/" + std::string(200, 'u');
  auto line = parseCommandLine({"--batch", "Brivane", "2.1", longUrl, "extra", "--stop-running"});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->program, "Brivane");
  EXPECT_EQ(line->version, "2.1");
  EXPECT_EQ(line->url, longUrl);  // no 128-character limit
  EXPECT_TRUE(line->batch);
  EXPECT_TRUE(line->stopRunning);
  EXPECT_FALSE(parseCommandLine({"Brivane", "2.1"}));
  EXPECT_FALSE(parseCommandLine({"Brivane", "2.1", "https://x/", "--force"}));
}

}  // namespace
}  // namespace brivane::update
