// SPDX-License-Identifier: GPL-2.0-or-later
// A user-message sink that records every message, for tests that check what a
// person would have been told. Install it with ScopedMessageSink.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/UserMessages.h"

namespace brivane::test {

class RecordingMessageSink : public platform::UserMessageSink {
 public:
  enum class Kind { Information, Warning, Question, Fatal };
  struct Message {
    Kind kind;
    std::string text;
  };

  // Questions are answered with answerYes (default No, like the CLI).
  explicit RecordingMessageSink(bool answerYes = false) : m_answerYes(answerYes) {}

  void information(const std::string& text) override { add(Kind::Information, text); }
  void warning(const std::string& text) override { add(Kind::Warning, text); }
  bool question(const std::string& text) override {
    add(Kind::Question, text);
    std::lock_guard<std::mutex> lock(m_lock);
    return m_answerYes;
  }
  void fatal(const std::string& text) override { add(Kind::Fatal, text); }

  void setAnswer(bool yes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answerYes = yes;
  }
  std::vector<Message> messages() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
  }
  // Texts of one kind, in the order they arrived.
  std::vector<std::string> texts(Kind kind) const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> out;
    for (const auto& m : m_messages)
      if (m.kind == kind) out.push_back(m.text);
    return out;
  }
  // Every message as a "kind: text" line, the kind in lower case, in the
  // order they arrived.
  std::string joined() const {
    static const char* const kNames[] = {"information", "warning", "question", "fatal"};
    std::string all;
    for (const auto& m : messages())
      all += kNames[static_cast<int>(m.kind)] + (": " + m.text) + "\n";
    return all;
  }
  bool empty() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages.empty();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.clear();
  }

 private:
  void add(Kind kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.push_back({kind, text});
  }

  mutable std::mutex m_lock;
  std::vector<Message> m_messages;
  bool m_answerYes;
};

// Installs a sink for the life of the object and restores the stderr sink after.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(platform::UserMessageSink& sink) { platform::setUserMessages(&sink); }
  ~ScopedMessageSink() { platform::setUserMessages(nullptr); }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;
};

}  // namespace brivane::test
