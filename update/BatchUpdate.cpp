// SPDX-License-Identifier: GPL-2.0-or-later
// The update without a window: each status text on its own line.
#include "update/BatchUpdate.h"

#include "update/RunningProduct.h"
#include "update/UpdateSession.h"

namespace brivane::update {

namespace {

// Status texts may end in blanks and a line break meant for a label.
void printLine(std::FILE* f, std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  while (!text.empty() && text.front() == '\n') text.erase(0, 1);
  // Trailing blanks and line breaks and leading line breaks are cut, so "\nChecking \n" prints as
  // "Checking". The flush makes each line show at once, even when the stream is a pipe.
  std::fprintf(f, "%s\n", text.c_str());
  std::fflush(f);
}

}  // namespace

// The check decides the exit: Failed gives kExitFailed (1), Latest gives kExitLatest (3), and only
// Newer goes on to the install. The hooks are filled before the session is built because the
// session receives them in its constructor.
int runBatch(const CommandLine& line, const UpdateUrl& url, const std::string& folder,
             std::FILE* out, std::FILE* err, const HttpOptions& http) {
  SessionHooks hooks;
  hooks.status = [out](const std::string& text) { printLine(out, text); };
  hooks.error = [err](const std::string& text) { printLine(err, text); };
  UpdateSession session(line.program, line.version, url, folder, http, hooks);
  switch (session.check()) {
    case UpdateSession::Check::Failed:
      return kExitFailed;
    case UpdateSession::Check::Latest:
      return kExitLatest;
    case UpdateSession::Check::Newer:
      break;
  }
  // Running copies are looked for only after a newer version was found. A copy that could not be
  // stopped is reported on err, but the install still goes ahead, as it does when stopRunning is
  // off.
  const auto running = findRunningProgram(session.programPath());
  if (!running.empty()) {
    printLine(out, "Please exit the product before updating.");
    if (line.stopRunning) {
      printLine(out, "Stopping " + session.programPath());
      if (!stopRunningProgram(running, session.programPath()))
        printLine(err, session.programPath() + " could not be stopped");
    } else {
      printLine(out, "It keeps running: its files are replaced all the same.");
    }
  }
  return session.install() ? kExitUpdated : kExitFailed;
}

}  // namespace brivane::update
