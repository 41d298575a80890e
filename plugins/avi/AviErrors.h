// SPDX-License-Identifier: GPL-2.0-or-later
// The failures raised inside the AVI module; the command boundary turns them
// into result codes and never lets one leave the module.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace brivane::avi {

class MyError : public std::runtime_error {
 public:
  explicit MyError(const std::string& text) : std::runtime_error(text) {}
};

class MyMemoryError : public MyError {
 public:
  MyMemoryError() : MyError("Out of memory") {}
};

// "aviout: " and the system's text for an errno value.
class MyWin32Error : public MyError {
 public:
  explicit MyWin32Error(int error) : MyError(std::string("aviout: ") + std::strerror(error)) {}
};

}  // namespace brivane::avi
