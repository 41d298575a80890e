// SPDX-License-Identifier: GPL-2.0-or-later
// The command-driven worker thread: order, replies, post-if-idle, ending.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "platform/WorkerThread.h"
#include "tests/support/WaitFor.h"

using brivane::platform::Event;
using brivane::platform::WorkerMessage;
using brivane::platform::WorkerThread;

namespace {

constexpr int32_t kRecord = 2;    // remember the argument
constexpr int32_t kDouble = 3;    // reply with twice the argument
constexpr int32_t kHold = 4;      // block until released, then go on
constexpr int32_t kEndRun = 5;    // leave the run loop without replying
constexpr int32_t kSendSelf = 6;  // send kDouble to itself, record what came back

// Executes commands the way the playback threads do: take, execute, reply,
// wait on the wake signal when there is nothing to do.
class RecordingWorker : public WorkerThread {
 public:
  ~RecordingWorker() override { stop(); }

  std::vector<int64_t> seen() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_seen;
  }
  Event holding{Event::Reset::Manual};
  Event release{Event::Reset::Manual};

 protected:
  void run() override {
    for (;;) {
      WorkerMessage m;
      if (!receive(m)) {
        waitForMessage();
        continue;
      }
      int64_t result = 0;
      switch (m.command) {
        case kQuit:
          reply(m, 0);
          return;
        case kRecord: {
          std::lock_guard<std::mutex> lock(m_lock);
          m_seen.push_back(m.argument);
          break;
        }
        case kDouble:
          result = m.argument * 2;
          break;
        case kHold:
          holding.set();
          release.wait();
          break;
        case kEndRun:
          return;
        case kSendSelf: {
          int64_t answer = send(kDouble, m.argument);
          std::lock_guard<std::mutex> lock(m_lock);
          m_seen.push_back(answer);
          break;
        }
        default:
          break;  // unknown commands change nothing but are still answered
      }
      reply(m, result);
    }
  }

 private:
  std::mutex m_lock;
  std::vector<int64_t> m_seen;
};

}  // namespace

TEST(WorkerThread, ExecutesPostedCommandsInOrderAndRepliesToSends) {
  RecordingWorker w;
  // Posted before the start: the messages wait for the thread.
  w.post(kRecord, 1);
  w.post(kRecord, 2);
  ASSERT_TRUE(w.start());
  EXPECT_FALSE(w.start()) << "a second start while running starts nothing";
  w.post(kRecord, 3);
  // The reply to a send arrives after everything posted before it.
  const int64_t big = 0x123456789ALL;  // both halves of the 64-bit argument count
  EXPECT_EQ(w.send(kDouble, big), 2 * big);
  EXPECT_EQ(w.send(kDouble, -7), -14);
  EXPECT_EQ(w.send(99, 5), 0) << "an unknown command is replied to";
  EXPECT_EQ(w.seen(), (std::vector<int64_t>{1, 2, 3}));
  w.stop();
  EXPECT_FALSE(w.isRunning());
}

TEST(WorkerThread, PostIfIdleDropsWhileMessagesWait) {
  RecordingWorker w;
  ASSERT_TRUE(w.start());
  w.post(kHold);
  ASSERT_TRUE(w.holding.waitFor(10000));  // the thread is busy, the list empty
  EXPECT_TRUE(w.postIfIdle(kRecord, 10));
  EXPECT_FALSE(w.postIfIdle(kRecord, 11))
      << "a second drag before the first is handled does nothing";
  EXPECT_EQ(w.pendingCount(), 1u);
  w.release.set();
  w.send(kDouble, 0);
  EXPECT_EQ(w.seen(), (std::vector<int64_t>{10}));
}

TEST(WorkerThread, SendNeverBlocksWithoutARunningThread) {
  RecordingWorker w;
  EXPECT_EQ(w.send(kDouble, 4), 0) << "not started";
  ASSERT_TRUE(w.start());
  // The run loop ends without replying: the waiting sender is released.
  EXPECT_EQ(w.send(kEndRun), 0);
  EXPECT_TRUE(brivane::test::waitUntil([&] { return !w.isRunning(); }));
  EXPECT_EQ(w.send(kDouble, 4), 0) << "ended";
  w.stop();  // collects a thread that ended on its own
  // And it can run again.
  ASSERT_TRUE(w.start());
  EXPECT_EQ(w.send(kDouble, 4), 8);
  w.stop();
  w.stop();  // twice is harmless
}

TEST(WorkerThread, SendFromTheThreadItselfReturnsAtOnce) {
  // It could never reply to itself: a wait here would hang the thread.
  RecordingWorker w;
  ASSERT_TRUE(w.start());
  w.send(kSendSelf, 21);
  EXPECT_EQ(w.seen(), (std::vector<int64_t>{0}));
  w.stop();
}

TEST(WorkerThread, SendersOnSeveralThreadsEachGetTheirOwnReply) {
  RecordingWorker w;
  ASSERT_TRUE(w.start());
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        int64_t arg = t * 1000 + i;
        if (w.send(kDouble, arg) != 2 * arg) ++wrong;
        w.post(kRecord, arg);
      }
    });
  for (auto& s : senders) s.join();
  w.send(kDouble, 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(w.seen().size(), 800u);
}

TEST(WorkerThread, StopWhileCommandsWaitEndsTheThread) {
  RecordingWorker w;
  ASSERT_TRUE(w.start());
  w.post(kHold);
  ASSERT_TRUE(w.holding.waitFor(10000));
  for (int i = 0; i < 5; ++i) w.post(kRecord, i);
  std::thread releaser([&] {
    // Released once the quit has queued behind the five.
    brivane::test::waitUntil([&] { return w.pendingCount() == 6; });
    w.release.set();
  });
  w.stop();  // quit queues behind the others, which still run first
  releaser.join();
  EXPECT_FALSE(w.isRunning());
  EXPECT_EQ(w.seen().size(), 5u);
}
