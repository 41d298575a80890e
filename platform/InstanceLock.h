// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance lock: the first running program holds it, a second one
// sees it is taken and ends. The lock belongs to the process and dies with it,
// even when the process crashes.
#pragma once

#include <string>

namespace brivane::platform {

class InstanceLock {
 public:
  enum class Result {
    Acquired,       // this process is the first instance
    HeldElsewhere,  // another process holds the lock
    Failed,         // the lock file cannot be used; error says why
  };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock called name (letters, digits, '-' and '_'), a file
  // "brivane-<name>.lock" in lockDirectory(). Never waits.
  Result acquire(const std::string& name, std::string* error = nullptr);
  bool isHeld() const { return m_fd >= 0; }
  void release();

  // $XDG_RUNTIME_DIR when it is an absolute path, else /tmp/brivane-<uid>
  // (created private to the user; refused when it belongs to someone else or
  // others may write to it).
  static std::string lockDirectory(std::string* error = nullptr);

 private:
  int m_fd = -1;
};

}  // namespace brivane::platform
