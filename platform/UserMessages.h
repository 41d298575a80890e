// SPDX-License-Identifier: GPL-2.0-or-later
// The message boxes through which every failure reaches a person. The engine
// calls the sink; the GUI shows boxes, the command-line tool writes stderr.
#pragma once

#include <string>

namespace brivane::platform {

inline constexpr const char* kInformationCaption = "Brivane Information";
inline constexpr const char* kWarningCaption = "Brivane Warning";
inline constexpr const char* kQuestionCaption = "Brivane Question";
inline constexpr const char* kFatalDefaultText = "Unknow error. Brivane will be closed.";

class UserMessageSink {
 public:
  virtual ~UserMessageSink() = default;
  // Information box: caption "Brivane Information", information icon.
  virtual void information(const std::string& text) = 0;
  // Warning box: caption "Brivane Warning", exclamation icon.
  virtual void warning(const std::string& text) = 0;
  // Question box: caption "Brivane Question", Yes/No. True means Yes.
  virtual bool question(const std::string& text) = 0;
  // Fatal box: shows the text (kFatalDefaultText when empty), then the
  // caller ends the process. The sink itself must return.
  virtual void fatal(const std::string& text) = 0;
};

// The process-wide sink. Until one is installed, messages go to stderr and
// questions are answered No.
UserMessageSink& userMessages();
// Installs sink (nullptr restores the stderr sink). The caller keeps ownership.
void setUserMessages(UserMessageSink* sink);

// The fatal box: text (kFatalDefaultText when empty) through the sink, then
// the end of the process with exit code 0. No destructor runs: threads of
// the program may still be using what they would destroy.
[[noreturn]] void fatalBox(const std::string& text = {});

// The sink of the command-line tool: "Brivane Warning: text" lines on stderr.
// Questions are answered by the preset answer (default No).
class StderrMessageSink : public UserMessageSink {
 public:
  explicit StderrMessageSink(bool answerYes = false) : m_answerYes(answerYes) {}
  void information(const std::string& text) override;
  void warning(const std::string& text) override;
  bool question(const std::string& text) override;
  void fatal(const std::string& text) override;

 private:
  bool m_answerYes;
};

}  // namespace brivane::platform
