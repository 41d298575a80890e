// SPDX-License-Identifier: GPL-2.0-or-later
// Opening and ending a command's single output file.
#include "tools/cli/CliFiles.h"

#include <cerrno>

#include "tools/cli/CliOutput.h"

namespace brivane::cli {

// Opens with Replace or Refuse as overwrite asks. On failure, errno EEXIST tells an existing file
// from other errors, so this relies on open leaving errno set.
bool openCommandOutput(OutputFile& out, const std::string& path, bool overwrite) {
  if (out.open(path, overwrite ? ExistingFile::Replace : ExistingFile::Refuse)) return true;
  if (errno == EEXIST)
    say(path + " already exists (use --overwrite or -y to replace it)");
  else
    say("cannot write " + path + ": " + out.error());
  return false;
}

// A stop signal comes first and discards the output. On a write failure, a replacement is
// discarded and the old file stays, while a new file is committed as far as it got. Otherwise
// commit itself can still fail.
int finishCommandOutput(OutputFile& out, const std::string& path, bool writeFailed) {
  if (int signal = stopSignal()) {
    out.discard();  // as a cancelled rip: the partial file goes, an old one stays
    say("stopped; " + path + " was not kept");
    return exitCodeOfSignal(signal);
  }
  if (writeFailed) {
    std::string reason = out.error();
    if (out.replacing()) {
      out.discard();
      say("writing " + path + " failed (" + reason + "); the file was left as it was");
    } else {
      bool seekable = out.seekable();
      out.commit();
      say("writing " + path + " failed (" + reason + ")" + (seekable ? "; it was cut short" : ""));
    }
    return kExitFailed;
  }
  if (!out.commit()) {
    say("writing " + path + " failed: " + out.error());
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace brivane::cli
