// SPDX-License-Identifier: GPL-2.0-or-later
// The process-wide user-message sink and its stderr form.
#include "platform/UserMessages.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace brivane::platform {

namespace {
// The fallback sink, built with its default answer, so questions get No until another sink is
// installed.
StderrMessageSink g_stderrSink;
// Atomic so installing and reading the pointer from different threads does not race. The sink
// object itself gets no such protection.
std::atomic<UserMessageSink*> g_sink{nullptr};

void printBox(const char* caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
  std::fflush(stderr);
}
}  // namespace

UserMessageSink& userMessages() {
  UserMessageSink* s = g_sink.load();
  return s ? *s : g_stderrSink;
}

void setUserMessages(UserMessageSink* sink) { g_sink.store(sink); }

void fatalBox(const std::string& text) {
  userMessages().fatal(text.empty() ? kFatalDefaultText : text);
  // std::_Exit flushes no streams, so every C stream is flushed here to keep the message.
  std::fflush(nullptr);
  std::_Exit(0);
}

void StderrMessageSink::information(const std::string& text) {
  printBox(kInformationCaption, text);
}
void StderrMessageSink::warning(const std::string& text) { printBox(kWarningCaption, text); }
bool StderrMessageSink::question(const std::string& text) {
  // The preset answer is printed after the text, e.g. "Brivane Question: Overwrite? [No]".
  printBox(kQuestionCaption, text + (m_answerYes ? " [Yes]" : " [No]"));
  return m_answerYes;
}
void StderrMessageSink::fatal(const std::string& text) {
  // Uses the plain caption "Brivane", not one of the k constants.
  printBox("Brivane", text.empty() ? kFatalDefaultText : text);
}

}  // namespace brivane::platform
