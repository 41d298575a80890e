// SPDX-License-Identifier: GPL-2.0-or-later
// Thread synchronisation: events with timed waits and a plain lock.
#pragma once

#include <condition_variable>
#include <mutex>

namespace brivane::platform {

// A signal that threads wait for. An auto-reset event lets exactly one waiter
// through per set() and then is reset again; a manual-reset event stays set,
// letting every waiter through, until reset(). Both are created reset.
class Event {
 public:
  enum class Reset { Auto, Manual };
  explicit Event(Reset mode = Reset::Auto) : m_manual(mode == Reset::Manual) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  // Blocks until the event is set; an auto-reset event is reset on return.
  void wait();
  // As wait() for at most timeoutMs milliseconds (0 only polls). True when the
  // event was set, false on time-out.
  bool waitFor(int timeoutMs);
  // True when set, without waiting and without resetting.
  bool isSet() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_set = false;
  const bool m_manual;
};

// A mutual-exclusion lock for std::lock_guard / std::unique_lock. Not
// recursive: locking it twice on one thread deadlocks.
class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void lock() { m_mutex.lock(); }
  bool try_lock() { return m_mutex.try_lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::mutex m_mutex;
};

using LockGuard = std::lock_guard<Lock>;

}  // namespace brivane::platform
