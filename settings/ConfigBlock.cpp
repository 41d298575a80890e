// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration block: defaults, field access and the per-user store.
#include "settings/ConfigBlock.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/UserMessages.h"
#include "platform/UserStore.h"

namespace brivane {

ConfigBlock::ConfigBlock() = default;

// The offset is not checked here, so it must leave four bytes inside the block; the value is read
// little-endian whatever the host's byte order.
int32_t ConfigBlock::int32At(size_t offset) const { return getLe32s(m_bytes.data() + offset); }
void ConfigBlock::setInt32At(size_t offset, int32_t v) { putLe32s(m_bytes.data() + offset, v); }

std::string ConfigBlock::textAt(size_t offset, size_t roomBytes) const {
  const char* p = reinterpret_cast<const char*>(m_bytes.data() + offset);
  // The text ends at the first zero within its room; with no zero there, all roomBytes bytes are
  // taken. For example, room 8 holding "abc" and a zero gives "abc".
  const void* end = std::memchr(p, 0, roomBytes);
  return std::string(p, end ? static_cast<const char*>(end) - p : roomBytes);
}

void ConfigBlock::setTextAt(size_t offset, size_t roomBytes, const std::string& text) {
  uint8_t* p = m_bytes.data() + offset;
  // Clearing the whole field first means a shorter text leaves no bytes of an earlier, longer one
  // behind.
  std::memset(p, 0, roomBytes);
  // At most roomBytes - 1 bytes are copied, so the last byte stays zero: room 4 and "hello" store
  // "hel" and a zero.
  std::memcpy(p, text.data(), std::min(text.size(), roomBytes - 1));
}

Mp3Settings ConfigBlock::mp3Settings() const {
  Mp3Settings s;
  // The six values sit at 4-byte steps in the same order setMp3Settings writes them, 24 bytes from
  // 10332 to 10356, the end of the block.
  s.mode = int32At(kMp3SettingsOffset);
  s.version = int32At(kMp3SettingsOffset + 4);
  s.sampleRateIndex = int32At(kMp3SettingsOffset + 8);
  s.informationTag = int32At(kMp3SettingsOffset + 12);
  s.variableBitRate = int32At(kMp3SettingsOffset + 16);
  s.emphasis = int32At(kMp3SettingsOffset + 20);
  return s;
}

void ConfigBlock::setMp3Settings(const Mp3Settings& s) {
  setInt32At(kMp3SettingsOffset, s.mode);
  setInt32At(kMp3SettingsOffset + 4, s.version);
  setInt32At(kMp3SettingsOffset + 8, s.sampleRateIndex);
  setInt32At(kMp3SettingsOffset + 12, s.informationTag);
  setInt32At(kMp3SettingsOffset + 16, s.variableBitRate);
  setInt32At(kMp3SettingsOffset + 20, s.emphasis);
}

void ConfigBlock::setDefaults(const std::string& outputsDir) {
  // Every byte is zeroed first, so bytes with no known field get a defined value before the known
  // fields are set.
  m_bytes.fill(0);
  setByteAt(4, 1);  // start with "Default"
  setByteAt(5, 1);
  setInt32At(16, 1);
  setByteAt(28, 1);
  setByteAt(37, 1);
  setInt32At(44, 3000);
  setOutputNameChosen(true);
  setSearchSizeKB(5000);
  setAutoIdct(true);
  setByteAt(68, 1);
  setOutputFormatCode(8);
  setVideoOutputDirectory(outputsDir + "/VideoOut");
  setAudioOutputBase(outputsDir + "/AudioOut");
  setSplitBySize(false);
  setSplitSizeText("5");
  setMp3Settings(Mp3Settings{});
}

bool ConfigBlock::textsTerminated() const {
  auto terminated = [this](size_t offset, size_t room) {
    // The search stays within the field's room, so a text without its zero is caught here instead
    // of being read on into the next field.
    return std::memchr(m_bytes.data() + offset, 0, room) != nullptr;
  };
  return terminated(kVideoOutputDirOffset, kPathBytes) &&
         terminated(kAudioOutputBaseOffset, kPathBytes) &&
         terminated(kSplitSizeTextOffset, kSplitSizeTextBytes);
}

bool ConfigBlock::load(const uint8_t* data, size_t sizeBytes) {
  // A value longer than the block, or null data with a nonzero size, is refused; a zero-length
  // value is accepted and changes nothing.
  if (sizeBytes > kBytes || (sizeBytes > 0 && !data)) return false;
  // A shorter value overwrites only the front of the block, and the rest keeps its current bytes;
  // this copy lets a failed text check restore the block exactly.
  std::array<uint8_t, kBytes> before = m_bytes;
  if (sizeBytes > 0) std::memcpy(m_bytes.data(), data, sizeBytes);
  if (!textsTerminated()) {
    m_bytes = before;
    return false;
  }
  return true;
}

bool ConfigBlock::read() {
  std::string error;
  switch (platform::openUserKey(kKeyPath, &error)) {
    case platform::UserKeyState::Created:
      // A newly created key holds no value yet; false tells the caller to write the defaults.
      return false;
    case platform::UserKeyState::Failed:
      platform::userMessages().warning("The settings cannot be kept: " + error);
      return true;  // the defaults stay; writing would fail the same way
    case platform::UserKeyState::Existed:
      break;
  }
  std::vector<unsigned char> stored;
  // A missing or unreadable value leaves the block as it is and still counts as read.
  if (!platform::readUserValue(kKeyPath, kValueName, stored)) return true;
  // On damage, load has already restored the block, so the bytes held before the call stay in use.
  if (!load(stored.data(), stored.size())) {
    platform::userMessages().warning(
        "The stored settings are damaged; the defaults are used instead.");
  }
  return true;
}

bool ConfigBlock::write(std::string* error) const {
  // All kBytes bytes are written, fields this program does not use included.
  return platform::writeUserValue(kKeyPath, kValueName, m_bytes.data(), m_bytes.size(), error);
}

}  // namespace brivane
