// SPDX-License-Identifier: GPL-2.0-or-later
// The per-user store: named binary values under key paths, kept as files in
// the user's configuration directory ($XDG_CONFIG_HOME, else ~/.config).
// Key "SOFTWARE\\Orrimand\\tessory\\1.5", value "Config" is the file
// $XDG_CONFIG_HOME/Orrimand/tessory/1.5/Config.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brivane::platform {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. Empty when no
// home directory is known.
std::string userConfigRoot();

// The folder of a key path, components separated by '\\' (a leading
// "SOFTWARE" is dropped, as every key of this program lives there). Empty
// when the path is empty or a component is empty, ".", ".." or holds a '/',
// so no key path can reach outside the store.
std::string userKeyDirectory(const std::string& keyPath);

// The file of a value, or empty when the key path or the value name is unusable.
std::string userValuePath(const std::string& keyPath, const std::string& valueName);

enum class UserKeyState {
  Existed,  // the key was there before
  Created,  // the key has just been created: a first run
  Failed,   // unusable key path or the folder cannot be created; error says why
};
UserKeyState openUserKey(const std::string& keyPath, std::string* error = nullptr);

// Reads a whole value. False when it does not exist or cannot be read.
bool readUserValue(const std::string& keyPath, const std::string& valueName,
                   std::vector<unsigned char>& out);

// Replaces a value atomically (temporary file, flush, rename), creating the
// key when needed: a crash leaves the old value or the new one, never a torn
// one. False with a reason in error on failure.
bool writeUserValue(const std::string& keyPath, const std::string& valueName, const void* data,
                    size_t sizeBytes, std::string* error = nullptr);

}  // namespace brivane::platform
