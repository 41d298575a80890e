// SPDX-License-Identifier: GPL-2.0-or-later
// Shared libraries through dlopen.
#include <dlfcn.h>

#include <utility>

#include "platform/SharedLibrary.h"

namespace brivane::platform {

SharedLibrary::~SharedLibrary() { release(); }

// Takes the handle and leaves other empty, so only one of the two objects ever calls dlclose.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_error(std::move(other.m_error)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    // Closes the library held now before taking the other's, so it is not leaked. The self-check
    // keeps a self-move from closing its own handle.
    release();
    m_handle = std::exchange(other.m_handle, nullptr);
    m_error = std::move(other.m_error);
  }
  return *this;
}

bool SharedLibrary::load(const std::string& path) {
  // Loading into a loaded object first closes the previous library; after a failure the object
  // holds none.
  release();
  // RTLD_LOCAL: two plugins may define the same internal names.
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    // dlerror can return null, hence the generic text.
    const char* why = dlerror();
    m_error = why ? why : ("cannot load " + path);
    return false;
  }
  m_error.clear();
  return true;
}

void* SharedLibrary::symbol(const char* name) const {
  if (!m_handle) return nullptr;
  return dlsym(m_handle, name);
}

void SharedLibrary::release() {
  if (m_handle) {
    dlclose(m_handle);
    // Cleared so a later release() or the destructor does not close the handle twice.
    m_handle = nullptr;
  }
}

}  // namespace brivane::platform
