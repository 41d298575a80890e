// SPDX-License-Identifier: GPL-2.0-or-later
// Messages, progress and stop signals of brivane-cli.
#include "tools/cli/CliOutput.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace brivane::cli {

namespace {

std::mutex g_lock;
bool g_lineOpen = false;
bool g_quiet = false;
std::string g_lastSaid;
std::atomic<int> g_stopSignal{0};
std::atomic<void (*)(void*)> g_stopAction{nullptr};
std::atomic<void*> g_stopContext{nullptr};

// The lines of a message box as one line. A line that ends without a stop
// was wrapped inside a sentence and reads on. A paragraph that ends without
// one heads what follows (the host's "An error ocurred when opening the
// file", then the module's reason): a colon keeps the two apart.
std::string oneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\n') {
      out += text[i++];
      continue;
    }
    int breaks = 0;
    for (; i < text.size() && (text[i] == '\n' || text[i] == ' '); ++i)
      if (text[i] == '\n') ++breaks;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (breaks > 1 && !out.empty() && !std::strchr(".:;!?", out.back())) out += ':';
    out += ' ';
  }
  return out;
}

void endLineLocked() {
  if (g_lineOpen) std::fputc('\n', stderr);
  g_lineOpen = false;
}

void onStopSignal(int signal) {
  int expected = 0;
  if (g_stopSignal.compare_exchange_strong(expected, signal)) {
    if (auto action = g_stopAction.load()) action(g_stopContext.load());
  } else {
    // A second stop request: the user wants out now.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

}  // namespace

void say(const std::string& text) {
  std::lock_guard<std::mutex> g(g_lock);
  endLineLocked();
  g_lastSaid = oneLine(text);
  std::fprintf(stderr, "%s: %s\n", kProgramName, g_lastSaid.c_str());
  std::fflush(stderr);
}

std::string lastSaid() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_lastSaid;
}

void tell(const std::string& text) {
  if (!quiet()) say(text);
}

void sayUnlessSaid(const std::string& text) {
  if (lastSaid() != oneLine(text)) say(text);
}

void setQuiet(bool on) {
  std::lock_guard<std::mutex> g(g_lock);
  g_quiet = on;
}

bool quiet() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_quiet;
}

void progress(const std::string& text) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_quiet) return;
  if (isatty(STDERR_FILENO)) {
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    g_lineOpen = true;
  } else {
    std::fprintf(stderr, "%s: %s\n", kProgramName, text.c_str());
  }
  std::fflush(stderr);
}

void endProgress() {
  std::lock_guard<std::mutex> g(g_lock);
  endLineLocked();
  std::fflush(stderr);
}

CliMessages::CliMessages() { platform::setUserMessages(this); }
CliMessages::~CliMessages() { platform::setUserMessages(nullptr); }
void CliMessages::information(const std::string& text) { tell(text); }
void CliMessages::warning(const std::string& text) { say(text); }
bool CliMessages::question(const std::string& text) {
  say(text + " [answered No]");
  return false;
}
void CliMessages::fatal(const std::string& text) {
  say(text.empty() ? platform::kFatalDefaultText : text);
}

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void setStopAction(void (*action)(void*), void* context) {
  g_stopAction.store(nullptr);  // never the new action with the old context
  g_stopContext.store(context);
  g_stopAction.store(action);
}

int stopSignal() { return g_stopSignal.load(); }

std::string stoppedText(int signal) { return std::string("stopped (") + strsignal(signal) + ")"; }

}  // namespace brivane::cli
