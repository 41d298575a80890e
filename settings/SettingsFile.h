// SPDX-License-Identifier: GPL-2.0-or-later
// Settings files: an output module's settings block behind a version and a size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brivane {

// Layout: version (32-bit, 256), size n (32-bit), then the n bytes of the
// block; little-endian.
namespace settings_file {

constexpr uint32_t kVersion = 256;
constexpr size_t kHeaderBytes = 8;

std::vector<uint8_t> serialise(const uint8_t* block, size_t sizeBytes);
// False when the bytes are too short for the header, have another version or
// a size beyond the bytes present; block is then left alone.
bool parse(const uint8_t* data, size_t sizeBytes, std::vector<uint8_t>& block);

// Reads a settings file. False when it is missing (quietly) or damaged (with a
// warning naming the file, so the module's defaults are used).
bool read(const std::string& path, std::vector<uint8_t>& block);
// Writes atomically. False with a reason on failure.
bool write(const std::string& path, const uint8_t* block, size_t sizeBytes,
           std::string* error = nullptr);

}  // namespace settings_file
}  // namespace brivane
