// SPDX-License-Identifier: GPL-2.0-or-later
// The failures raised inside the AVI module; the command boundary turns them
// into result codes and never lets one leave the module.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace brivane::avi {

class AviError : public std::runtime_error {
 public:
  explicit AviError(const std::string& text) : std::runtime_error(text) {}
};

class AviOutOfMemory : public AviError {
 public:
  AviOutOfMemory() : AviError("Out of memory") {}
};

// A failed system call: "aviout: " and the system's text for its errno value.
class AviSystemError : public AviError {
 public:
  explicit AviSystemError(int error) : AviError(std::string("aviout: ") + std::strerror(error)) {}
};

}  // namespace brivane::avi
