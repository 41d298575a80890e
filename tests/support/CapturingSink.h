// SPDX-License-Identifier: GPL-2.0-or-later
// A user-message sink that keeps what it is told, installed for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "platform/UserMessages.h"

namespace brivane::test {

class CapturingSink : public platform::UserMessageSink {
 public:
  CapturingSink() { platform::setUserMessages(this); }
  ~CapturingSink() override { platform::setUserMessages(nullptr); }
  void information(const std::string& t) override { infos.push_back(t); }
  void warning(const std::string& t) override { warnings.push_back(t); }
  bool question(const std::string&) override { return false; }
  void fatal(const std::string& t) override { fatals.push_back(t); }
  std::vector<std::string> infos, warnings, fatals;
};

}  // namespace brivane::test
