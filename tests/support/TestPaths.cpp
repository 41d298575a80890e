// SPDX-License-Identifier: GPL-2.0-or-later
// Where the tests find the sources, the fixtures and the built programs.
#include "tests/support/TestPaths.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace brivane::test {

// These values come from the BRIVANE_SOURCE_DIR and BRIVANE_BIN_DIR macros, fixed when the tests
// are compiled.
std::string sourceDir() { return BRIVANE_SOURCE_DIR; }
std::string fixtureDir() { return std::string(BRIVANE_SOURCE_DIR) + "/tests/fixtures/"; }
std::string binDir() { return BRIVANE_BIN_DIR; }
std::string pluginDir() { return std::string(BRIVANE_BIN_DIR) + "/Plugins"; }

std::string freshTempDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  // The name joins the tag, the process id and a counter shared by every thread. Parallel test
  // processes and repeated calls in one process therefore get different directories. remove_all
  // clears anything left by an earlier run that had the same pid.
  std::filesystem::path dir =
      std::filesystem::path(BRIVANE_BUILD_DIR) / "test-tmp" /
      (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace brivane::test
