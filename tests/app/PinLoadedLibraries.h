// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps every library loaded so far in the process until it exits. Mesa
// unloads its driver when the display closes, before the leak checker runs;
// the driver's own caches then read as leaks from an unknown module that no
// suppression can name. Pinned, they keep the driver's name.
#pragma once

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace brivane::test {

inline void pinLoadedLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t at = line.find('/');
    if (at == std::string::npos || line.find(".so", at) == std::string::npos) continue;
    // RTLD_NOLOAD only marks a library already loaded; nothing new comes in.
    dlopen(line.c_str() + at, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace brivane::test
