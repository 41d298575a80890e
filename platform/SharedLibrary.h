// SPDX-License-Identifier: GPL-2.0-or-later
// Loading a shared library by path and looking up its exports.
#pragma once

#include <string>

namespace brivane::platform {

// Owns one loaded library; the library is released when the object dies or
// release() is called. Moveable, not copyable.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library at path (no search path is used when path holds a '/').
  // On failure returns false and error() says why.
  bool load(const std::string& path);
  bool isLoaded() const { return m_handle != nullptr; }
  // Address of an exported symbol, or nullptr.
  void* symbol(const char* name) const;
  void release();
  const std::string& error() const { return m_error; }

 private:
  void* m_handle = nullptr;
  std::string m_error;
};

}  // namespace brivane::platform
