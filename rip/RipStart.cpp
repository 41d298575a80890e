// SPDX-License-Identifier: GPL-2.0-or-later
// The checks made before a rip starts.
#include "rip/RipStart.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/StringTable.h"
#include "platform/UserMessages.h"

namespace brivane::rip {

namespace {
constexpr uint32_t kShutDownQuestion = 298;
constexpr uint32_t kNoOutputFolder = 173;
constexpr uint32_t kCannotCreateOutput = 299;
}  // namespace

bool checkRipStart(RipSettings& settings, RipKind kind) {
  auto& messages = platform::userMessages();
  if (settings.shutdownAfter && !messages.question(lookupText(kShutDownQuestion)))
    settings.shutdownAfter = false;
  if (settings.basePath.empty()) {
    messages.warning(lookupText(kNoOutputFolder));
    return false;
  }
  const char* extension = kind == RipKind::Mp3 ? ".mp3" : ".wav";
  // The probe has the length and place of the real names, but a name no
  // file can have yet.
  std::string probe = settings.basePath + "-XXXXXX" + extension;
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(extension)));
  if (fd < 0) {
    messages.warning(
        formatText(kCannotCreateOutput, numberedName(settings.basePath, 0, extension)));
    return false;
  }
  ::close(fd);
  ::unlink(name.data());
  return true;
}

}  // namespace brivane::rip
