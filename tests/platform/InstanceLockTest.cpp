// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance lock: a second holder is refused, a dead holder frees it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/InstanceLock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

using brivane::platform::InstanceLock;
using brivane::test::freshTempDir;
using brivane::test::ScopedEnv;
using Result = InstanceLock::Result;

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
  // Pointing XDG_RUNTIME_DIR at a fresh folder keeps these locks apart from a running program and
  // from earlier runs. The second acquire is refused even though it comes from the same process.
  ScopedEnv runtime("XDG_RUNTIME_DIR", freshTempDir("instance"));
  InstanceLock first, second, other;
  std::string error;
  ASSERT_EQ(first.acquire("PreventSecondInstance", &error), Result::Acquired) << error;
  EXPECT_TRUE(first.isHeld());
  EXPECT_EQ(second.acquire("PreventSecondInstance"), Result::HeldElsewhere);
  EXPECT_FALSE(second.isHeld());
  EXPECT_EQ(other.acquire("SomethingElse"), Result::Acquired) << "names are independent";
  first.release();
  EXPECT_EQ(second.acquire("PreventSecondInstance"), Result::Acquired);
}

TEST(InstanceLock, DiesWithTheProcessThatHeldIt) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", freshTempDir("instance-death"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock lock;
    char ok = lock.acquire("PreventSecondInstance") == Result::Acquired ? 'y' : 'n';
    // _exit ends the child without running the test framework's teardown inherited from the
    // parent.
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    // pause keeps the child, and so the lock, alive until the parent kills it.
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies before writing makes read return 0, so
  // the assertion fails instead of blocking.
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, 'y');

  InstanceLock mine;
  EXPECT_EQ(mine.acquire("PreventSecondInstance"), Result::HeldElsewhere);
  // No clean-up code runs in a killed process; the kernel drops the lock.
  kill(child, SIGKILL);
  int status = 0;
  // Reaping the child makes sure it is gone before the lock is tried again.
  waitpid(child, &status, 0);
  EXPECT_EQ(mine.acquire("PreventSecondInstance"), Result::Acquired);
}

TEST(InstanceLock, FallsBackToAPrivateFolderInTmp) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  std::string dir = InstanceLock::lockDirectory();
  EXPECT_EQ(dir, "/tmp/brivane-" + std::to_string(getuid()));
  struct stat st;
  // lstat does not follow links, so a symbolic link at that path would not pass as a folder. The
  // mode check wants no group or other permission bits.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(InstanceLock, RefusesNamesThatArePaths) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", freshTempDir("instance-names"));
  InstanceLock lock;
  for (const char* bad : {"", "../x", "a/b", "a b"}) {
    std::string error;
    EXPECT_EQ(lock.acquire(bad, &error), Result::Failed) << bad;
    EXPECT_FALSE(error.empty());
  }
}
