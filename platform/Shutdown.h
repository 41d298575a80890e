// SPDX-License-Identifier: GPL-2.0-or-later
// Powering the computer off when a rip ends, through logind.
#pragma once

#include <string>

namespace brivane::platform {

// The rip job takes this by reference, so that tests hand it a recording
// fake and never shut the machine down.
class ShutdownService {
 public:
  virtual ~ShutdownService() = default;
  // Asks the system to power off. False, with error set, when it refused.
  virtual bool powerOff(std::string* error) = 0;
};

// logind's PowerOff over the system bus (libsystemd, loaded when present),
// else `systemctl poweroff`.
ShutdownService& systemShutdown();

}  // namespace brivane::platform
