// SPDX-License-Identifier: GPL-2.0-or-later
// The one voice of brivane-cli: every line for a person goes to stderr with
// the program's name in front, so that stdout carries only data; exit codes
// and the signals that stop a command.
#pragma once

#include <string>

#include "platform/UserMessages.h"

namespace brivane::cli {

inline constexpr const char* kProgramName = "brivane-cli";

// Exit codes, as ffmpeg and sox users expect them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // also when any of several inputs failed
inline constexpr int kExitUsage = 2;
// A command stopped by a signal exits with 128 + the signal's number.
inline int exitCodeOfSignal(int signal) { return 128 + signal; }

// "brivane-cli: text" on stderr; a text of several lines becomes one line.
// Ends an open progress line first. Safe from any thread.
void say(const std::string& text);
// The last text said, as one line (for a JSON error report).
std::string lastSaid();
// The same unless quiet mode is on (information, not warnings or errors).
void tell(const std::string& text);
// Says text unless it is the last text said: for a failure the engine may
// have shown as information, which quiet mode hides.
void sayUnlessSaid(const std::string& text);
void setQuiet(bool quiet);
bool quiet();

// A progress line that rewrites itself on a terminal; elsewhere one line each
// time it is called. Not shown in quiet mode.
void progress(const std::string& text);
// Ends a progress line on a terminal, so the next text starts on a line of
// its own.
void endProgress();

// The engine's message boxes as lines of the voice above: information is
// told, warnings and errors said, questions answered No (the command line
// cannot ask; flags give the answers). Installed for its lifetime.
class CliMessages : public platform::UserMessageSink {
 public:
  CliMessages();
  ~CliMessages() override;
  CliMessages(const CliMessages&) = delete;
  CliMessages& operator=(const CliMessages&) = delete;
  void information(const std::string& text) override;
  void warning(const std::string& text) override;
  bool question(const std::string& text) override;
  void fatal(const std::string& text) override;
};

// Ctrl-C, SIGTERM and SIGHUP ask the running command to stop as the Cancel
// button does; a second one of them ends the program at once. SIGPIPE is
// ignored, so a closed output is a failed write that the command reports.
// SIGXFSZ too: a file-size limit is a failed write as well.
void catchStopSignals();
// While a job runs, a stop signal also calls action(context) at once, so the
// job stops after its current block, not when the command next looks. The
// action must be safe in a signal handler (a store to a lock-free atomic).
// A null action clears it.
void setStopAction(void (*action)(void*), void* context);
// The signal that asked for a stop, or 0.
int stopSignal();
// "stopped (Interrupt)": the start of what a command says when a signal
// stopped it.
std::string stoppedText(int signal);

}  // namespace brivane::cli
