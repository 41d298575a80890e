// SPDX-License-Identifier: GPL-2.0-or-later
// A long movie for the command-line tests that stop a command while it works.
#pragma once

#include <string>

#include "tests/rip/RipTestTools.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {

// Two minutes of a tone with a still picture: long enough for a rip or a
// play to be stopped while it works. Made once per test program by ffmpeg.
inline const std::string& longMovie() {
  static const std::string path = [] {
    std::string p = freshTempDir("cli-long") + "/long.mpg";
    runCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i color=s=352x288:r=25:d=120 -f lavfi -i "
        "sine=f=440:d=120:r=48000 -ac 2 -c:v mpeg1video -b:v 100k -c:a mp2 -b:a 128k -f vob " +
        brivane::test::quoted(p));
    return p;
  }();
  return path;
}

}  // namespace brivane::test
