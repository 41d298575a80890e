// SPDX-License-Identifier: GPL-2.0-or-later
// The command-driven worker thread on std::thread.
#include "platform/WorkerThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <string>

#include "platform/UserMessages.h"

namespace brivane::platform {

// Runs a subclass's run() on a std::thread and feeds it commands through one mutex-guarded deque.
// post(), postIfIdle() and send() append and wake the thread through m_wake; receive() takes
// messages oldest first; reply() files a result under the sender's ticket and wakes senders
// through m_replied. send() blocks until its ticket has a reply or m_running drops, which
// threadMain() does after run() returns, also dropping unread messages. start() and stop() hold
// m_startLock, so a join never overlaps the creation of a new thread.
WorkerThread::~WorkerThread() { stop(); }

bool WorkerThread::start() {
  std::lock_guard<std::mutex> startLock(m_startLock);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_running) return false;
    // Set before the thread exists, so a send() made just after start() waits for a reply instead
    // of returning 0 at once.
    m_running = true;
  }
  // A thread that ended on its own is still joinable; collect it first.
  if (m_thread.joinable()) m_thread.join();
  try {
    // std::thread reports a thread it cannot create by throwing; the flag is then put back so a
    // later start() can try again.
    m_thread = std::thread(&WorkerThread::threadMain, this);
  } catch (const std::exception&) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_running = false;
    return false;
  }
  return true;
}

bool WorkerThread::isRunning() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_running;
}

void WorkerThread::threadMain() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Recorded so send() can tell a call from the worker itself and return 0 instead of waiting
    // for a reply only that thread could give.
    m_workerId = std::this_thread::get_id();
  }
  try {
    run();
  } catch (const std::exception& e) {
    userMessages().warning(std::string("A worker thread stopped on an internal error: ") +
                           e.what());
  } catch (...) {
    userMessages().warning("A worker thread stopped on an internal error.");
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_running = false;
  m_workerId = std::thread::id();
  // Senders still waiting get 0; messages nobody will execute are dropped.
  m_messages.clear();
  m_replied.notify_all();
}

void WorkerThread::append(const WorkerMessage& message) {
  m_messages.push_back(message);
  m_wake.notify_one();
}

void WorkerThread::post(int32_t command, int64_t argument) {
  std::lock_guard<std::mutex> lock(m_lock);
  append({command, argument, false, 0});
}

bool WorkerThread::postIfIdle(int32_t command, int64_t argument) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Counts only messages not yet taken; one the thread is executing does not block the post.
  if (!m_messages.empty()) return false;
  append({command, argument, false, 0});
  return true;
}

int64_t WorkerThread::send(int32_t command, int64_t argument) {
  std::unique_lock<std::mutex> lock(m_lock);
  if (!m_running || m_workerId == std::this_thread::get_id()) return 0;
  // Tickets start at 1 and only grow, so each of several concurrent senders finds only its own
  // entry in m_replies.
  uint64_t ticket = m_nextTicket++;
  append({command, argument, true, ticket});
  m_replied.wait(lock, [&] { return m_replies.count(ticket) != 0 || !m_running; });
  auto it = m_replies.find(ticket);
  // A reply filed just before the thread ended is still found and returned; only a message left
  // unanswered gives 0.
  if (it == m_replies.end()) return 0;
  int64_t result = it->second;
  m_replies.erase(it);
  return result;
}

void WorkerThread::stop() {
  std::lock_guard<std::mutex> startLock(m_startLock);
  // Joining from the worker itself would wait for ever.
  if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return;
  // When the thread already ended on its own, send() returns 0 at once and the join just collects
  // it.
  send(kQuit);
  m_thread.join();
}

size_t WorkerThread::pendingCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_messages.size();
}

bool WorkerThread::receive(WorkerMessage& out) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_messages.empty()) return false;
  out = m_messages.front();
  m_messages.pop_front();
  return true;
}

void WorkerThread::reply(const WorkerMessage& message, int64_t result) {
  if (!message.replyWanted) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_replies[message.ticket] = result;
  m_replied.notify_all();
}

bool WorkerThread::waitForMessage(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_lock);
  auto ready = [this] { return !m_messages.empty(); };
  if (timeoutMs < 0) {
    m_wake.wait(lock, ready);
    return true;
  }
  // The predicate is tested again on return, so a message arriving as the time runs out still
  // gives true.
  return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

bool WorkerThread::waitForMessageFor(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_wake.wait_for(lock, timeout, [this] { return !m_messages.empty(); });
}

bool WorkerThread::raiseCurrentThreadPriority() {
  // On Linux a nice value applies to the calling thread when given its id.
  id_t tid = static_cast<id_t>(gettid());
  errno = 0;
  // getpriority() may legitimately return -1, so only errno tells a failure apart.
  int nice = getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return false;
  return setpriority(PRIO_PROCESS, tid, nice - 1) == 0;
}

}  // namespace brivane::platform
