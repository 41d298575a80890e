// SPDX-License-Identifier: GPL-2.0-or-later
// Events and locks: reset modes, timed waits, waking across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "tests/support/WaitFor.h"

using brivane::platform::Event;
using brivane::platform::Lock;
using brivane::platform::LockGuard;

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
  Event e(Event::Reset::Auto);
  EXPECT_FALSE(e.waitFor(0)) << "created reset";
  e.set();
  e.set();  // a second set before a wait does not count twice
  EXPECT_TRUE(e.waitFor(0));
  EXPECT_FALSE(e.waitFor(0));
  EXPECT_FALSE(e.isSet());
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event e(Event::Reset::Manual);
  EXPECT_FALSE(e.isSet());
  e.set();
  EXPECT_TRUE(e.waitFor(0));
  EXPECT_TRUE(e.waitFor(0));
  e.wait();
  EXPECT_TRUE(e.isSet());
  e.reset();
  EXPECT_FALSE(e.waitFor(0));
}

TEST(Event, TimedWaitTimesOutNoEarlierThanAsked) {
  Event e;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(e.waitFor(50));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
}

TEST(Event, SetFromAnotherThreadWakesWaiter) {
  for (auto mode : {Event::Reset::Auto, Event::Reset::Manual}) {
    Event e(mode);
    std::thread setter([&] {
      // Late enough that the set finds the waiter asleep, which is the case
      // under test; a set before the wait would pass as well, so a slow
      // machine makes the test weaker, never red.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      e.set();
    });
    EXPECT_TRUE(e.waitFor(10000));
    setter.join();
  }
}

TEST(Event, AutoResetReleasesExactlyOneOfTwoWaiters) {
  Event e(Event::Reset::Auto);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (e.waitFor(60000)) ++released;
    });
  e.set();
  EXPECT_TRUE(brivane::test::waitUntil([&] { return released.load() >= 1; }));
  // The other waiter must stay asleep: give it time to wake wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(released.load(), 1);
  e.set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 2) << "the second set lets the other one through";
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  Event e(Event::Reset::Manual);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (e.waitFor(10000)) ++released;
    });
  e.set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
}

TEST(Lock, GuardsACounterAcrossThreads) {
  Lock lock;
  long counter = 0;  // plain on purpose: the sanitizer build catches a broken lock
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 10000; ++n) {
        LockGuard guard(lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}
