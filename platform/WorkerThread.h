// SPDX-License-Identifier: GPL-2.0-or-later
// A worker thread driven by numbered commands: other threads post or send
// commands into its message list and its run loop executes them in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace brivane::platform {

struct WorkerMessage {
  int32_t command = 0;
  int64_t argument = 0;
  bool replyWanted = false;
  uint64_t ticket = 0;  // pairs a reply with its sender
};

// Derive, implement run(), and call stop() in the derived destructor (the
// base destructor cannot stop a run loop that uses derived members). run()
// takes messages with receive(), executes them, answers with reply(), and
// returns when it has executed kQuit. Every method but receive(), reply() and
// waitForMessage() is for other threads.
class WorkerThread {
 public:
  static constexpr int32_t kQuit = 1;

  WorkerThread() = default;
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the thread when none runs. True when a thread was started.
  bool start();
  // True from start() until run() has returned.
  bool isRunning() const;

  // Appends a command without a reply. Messages posted before start() wait
  // for the thread.
  void post(int32_t command, int64_t argument = 0);
  // As post(), but only when the message list is empty, so that repeated
  // requests (a dragged position slider) do not pile up. False when dropped.
  bool postIfIdle(int32_t command, int64_t argument = 0);
  // Appends a command, waits for its reply and returns the result. Returns 0
  // at once when no thread runs or when called on the thread itself (which
  // could never reply to itself), and 0 when the thread ends without
  // replying, so a sender never blocks for ever.
  int64_t send(int32_t command, int64_t argument = 0);
  // Sends kQuit when the thread runs and waits for the thread to end. Does
  // nothing when no thread was started. Must not be called by the thread itself.
  void stop();
  // Number of messages not yet taken by the thread.
  size_t pendingCount() const;

  // Raises the calling thread one step above normal priority, where the user
  // may do so (on Linux this needs a nice limit or CAP_SYS_NICE). False when
  // it stays at normal priority; callers carry on either way.
  static bool raiseCurrentThreadPriority();

 protected:
  virtual void run() = 0;

  // On the thread: takes the oldest message. False when the list is empty.
  bool receive(WorkerMessage& out);
  // On the thread: answers a message that wants a reply; ignores others.
  void reply(const WorkerMessage& message, int64_t result);
  // On the thread: waits until a message is in the list, at most timeoutMs
  // milliseconds (negative: no time-out). True when a message is waiting.
  bool waitForMessage(int timeoutMs = -1);
  // As above, for a time-out finer than a millisecond.
  bool waitForMessageFor(std::chrono::microseconds timeout);

 private:
  void threadMain();
  void append(const WorkerMessage& message);

  std::mutex m_startLock;  // start() and stop() against each other
  std::thread m_thread;

  mutable std::mutex m_lock;          // everything below
  std::condition_variable m_wake;     // a message arrived
  std::condition_variable m_replied;  // a reply arrived or the thread ended
  std::deque<WorkerMessage> m_messages;
  std::map<uint64_t, int64_t> m_replies;
  uint64_t m_nextTicket = 1;
  bool m_running = false;
  std::thread::id m_workerId;  // the running thread's id
};

}  // namespace brivane::platform
