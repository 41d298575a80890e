// SPDX-License-Identifier: GPL-2.0-or-later
// Events on the standard library's condition variables.
#include <chrono>

#include "platform/Sync.h"

namespace brivane::platform {

void Event::set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
  }
  // Only one waiter can consume an auto-reset event; waking all of them would
  // be harmless but wasteful.
  if (m_manual)
    m_changed.notify_all();
  else
    m_changed.notify_one();
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

void Event::wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_set; });
  if (!m_manual) m_set = false;
}

bool Event::waitFor(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (timeoutMs < 0) timeoutMs = 0;
  // steady_clock: a change of the wall clock neither shortens nor stretches the wait.
  if (!m_changed.wait_until(lock,
                            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                            [this] { return m_set; }))
    return false;
  if (!m_manual) m_set = false;
  return true;
}

bool Event::isSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_set;
}

}  // namespace brivane::platform
