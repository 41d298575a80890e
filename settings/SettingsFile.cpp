// SPDX-License-Identifier: GPL-2.0-or-later
// Settings files: an output module's settings block behind a version and a size.
#include "settings/SettingsFile.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/ByteOrder.h"
#include "platform/Files.h"
#include "platform/UserMessages.h"

namespace brivane::settings_file {

std::vector<uint8_t> serialise(const uint8_t* block, size_t sizeBytes) {
  // An 8-byte header comes before the block: a 20-byte block gives 28 bytes whose header holds 256
  // and 20.
  std::vector<uint8_t> out(kHeaderBytes + sizeBytes);
  putLe32(out.data(), kVersion);
  putLe32(out.data() + 4, static_cast<uint32_t>(sizeBytes));
  // With a zero size the copy is skipped, so block may then be null.
  if (sizeBytes) std::memcpy(out.data() + kHeaderBytes, block, sizeBytes);
  return out;
}

bool parse(const uint8_t* data, size_t sizeBytes, std::vector<uint8_t>& block) {
  if (!data || sizeBytes < kHeaderBytes || getLe32(data) != kVersion) return false;
  const uint32_t n = getLe32(data + 4);
  // The subtraction cannot wrap, because sizeBytes is at least kHeaderBytes here; bytes past the n
  // of the block are ignored.
  if (n > sizeBytes - kHeaderBytes) return false;
  block.assign(data + kHeaderBytes, data + kHeaderBytes + n);
  return true;
}

bool read(const std::string& path, std::vector<uint8_t>& block) {
  std::error_code ec;
  // A missing file, or an error while checking for it, returns false without a warning.
  if (!std::filesystem::exists(path, ec)) return false;
  std::vector<unsigned char> bytes;
  if (!platform::readWholeFile(path, bytes) || !parse(bytes.data(), bytes.size(), block)) {
    platform::userMessages().warning("The settings file " + path +
                                     " is damaged; the defaults are used instead.");
    return false;
  }
  return true;
}

bool write(const std::string& path, const uint8_t* block, size_t sizeBytes, std::string* error) {
  // The size field is 32 bits wide, so larger blocks are refused before anything is written.
  if (sizeBytes > UINT32_MAX) {
    if (error) *error = "The settings block is too large.";
    return false;
  }
  const std::vector<uint8_t> bytes = serialise(block, sizeBytes);
  return platform::writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace brivane::settings_file
