// SPDX-License-Identifier: GPL-2.0-or-later
// Sets or clears an environment variable for the life of the object, for
// tests of code that reads XDG_CONFIG_HOME, XDG_RUNTIME_DIR, PATH and the like.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace brivane::test {

class ScopedEnv {
 public:
  // value nullopt: the variable is removed while the object lives.
  ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value)
      setenv(m_name.c_str(), value->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  ~ScopedEnv() {
    if (m_old)
      setenv(m_name.c_str(), m_old->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

}  // namespace brivane::test
