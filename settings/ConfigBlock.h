// SPDX-License-Identifier: GPL-2.0-or-later
// The 10356-byte configuration block kept in the per-user store between runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brivane {

// MP3 encoder settings as the block stores them: six 32-bit values.
struct Mp3Settings {
  int32_t mode = 1;
  int32_t version = 0;
  int32_t sampleRateIndex = 0;
  int32_t informationTag = 1;
  int32_t variableBitRate = 1;
  int32_t emphasis = 1;
  bool operator==(const Mp3Settings&) const = default;
};

// The block is kept as its stored bytes: fields this program does not use
// are written back exactly as they were read. Accessors read and write the
// known fields little-endian at their offsets.
class ConfigBlock {
 public:
  static constexpr size_t kBytes = 10356;
  static constexpr const char* kKeyPath = "SOFTWARE\\Orrimand\\tessory\\1.5";
  static constexpr const char* kValueName = "Config";

  // Offsets of the known fields.
  static constexpr size_t kStartWithDefaultOffset = 4;
  static constexpr size_t kOutputTypeIndexOffset = 8;
  static constexpr size_t kExitMarkerOffset = 20;
  static constexpr size_t kCurrentProfileIndexOffset = 24;
  static constexpr size_t kOutputNameChosenOffset = 52;
  static constexpr size_t kShutDownAfterJobOffset = 53;
  static constexpr size_t kSearchSizeKBOffset = 56;
  static constexpr size_t kAutoIdctOffset = 60;
  static constexpr size_t kIdctIndexOffset = 64;
  static constexpr size_t kOutputFormatCodeOffset = 72;
  static constexpr size_t kVideoOutputDirOffset = 2124;
  static constexpr size_t kAudioOutputBaseOffset = 4172;
  static constexpr size_t kSplitBySizeOffset = 6220;
  static constexpr size_t kSplitSizeTextOffset = 6224;
  static constexpr size_t kMp3SettingsOffset = 10332;
  // Room of each text, terminating zero included: up to the next field.
  static constexpr size_t kPathBytes = 2048;
  static constexpr size_t kSplitSizeTextBytes = kMp3SettingsOffset - kSplitSizeTextOffset;

  // A block of zeros; call setDefaults before use.
  ConfigBlock();

  // Every known field to its default; outputsDir is where the output paths
  // point (outputsDirectory(dataDirectory(...))). Unknown bytes become 0.
  void setDefaults(const std::string& outputsDir);

  // Reads the stored block. False when the store had no key yet (a first
  // run: the caller writes the defaults). A stored value shorter than the
  // block fills only its length; a longer one, or one whose texts run off
  // their fields, is damaged: the block falls back to defaults and the user
  // is warned.
  bool read();
  // Writes the whole block atomically. False with a reason on failure.
  bool write(std::string* error = nullptr) const;

  // Applies stored bytes over the block as read() does; false when they are
  // damaged (the block is then left as it was).
  bool load(const uint8_t* data, size_t sizeBytes);
  const std::array<uint8_t, kBytes>& bytes() const { return m_bytes; }

  uint8_t byteAt(size_t offset) const { return m_bytes[offset]; }
  void setByteAt(size_t offset, uint8_t v) { m_bytes[offset] = v; }
  int32_t int32At(size_t offset) const;
  void setInt32At(size_t offset, int32_t v);
  // A text field: the bytes up to its terminating zero.
  std::string textAt(size_t offset, size_t roomBytes) const;
  // Stores at most roomBytes - 1 bytes and the terminating zero; the rest of
  // the field is cleared.
  void setTextAt(size_t offset, size_t roomBytes, const std::string& text);

  bool startWithDefaultProfile() const { return byteAt(kStartWithDefaultOffset) != 0; }
  void setStartWithDefaultProfile(bool v) { setByteAt(kStartWithDefaultOffset, v ? 1 : 0); }
  int32_t outputTypeIndex() const { return int32At(kOutputTypeIndexOffset); }
  void setOutputTypeIndex(int32_t v) { setInt32At(kOutputTypeIndexOffset, v); }
  int32_t exitMarker() const { return int32At(kExitMarkerOffset); }
  void setExitMarker(int32_t v) { setInt32At(kExitMarkerOffset, v); }
  int32_t currentProfileIndex() const { return int32At(kCurrentProfileIndexOffset); }
  void setCurrentProfileIndex(int32_t v) { setInt32At(kCurrentProfileIndexOffset, v); }
  bool outputNameChosen() const { return byteAt(kOutputNameChosenOffset) != 0; }
  void setOutputNameChosen(bool v) { setByteAt(kOutputNameChosenOffset, v ? 1 : 0); }
  bool shutDownAfterJob() const { return byteAt(kShutDownAfterJobOffset) != 0; }
  void setShutDownAfterJob(bool v) { setByteAt(kShutDownAfterJobOffset, v ? 1 : 0); }
  int32_t searchSizeKB() const { return int32At(kSearchSizeKBOffset); }
  void setSearchSizeKB(int32_t v) { setInt32At(kSearchSizeKBOffset, v); }
  bool autoIdct() const { return byteAt(kAutoIdctOffset) != 0; }
  void setAutoIdct(bool v) { setByteAt(kAutoIdctOffset, v ? 1 : 0); }
  int32_t idctIndex() const { return int32At(kIdctIndexOffset); }
  void setIdctIndex(int32_t v) { setInt32At(kIdctIndexOffset, v); }
  int32_t outputFormatCode() const { return int32At(kOutputFormatCodeOffset); }
  void setOutputFormatCode(int32_t v) { setInt32At(kOutputFormatCodeOffset, v); }
  std::string videoOutputDirectory() const { return textAt(kVideoOutputDirOffset, kPathBytes); }
  void setVideoOutputDirectory(const std::string& v) {
    setTextAt(kVideoOutputDirOffset, kPathBytes, v);
  }
  std::string audioOutputBase() const { return textAt(kAudioOutputBaseOffset, kPathBytes); }
  void setAudioOutputBase(const std::string& v) {
    setTextAt(kAudioOutputBaseOffset, kPathBytes, v);
  }
  bool splitBySize() const { return int32At(kSplitBySizeOffset) != 0; }
  void setSplitBySize(bool v) { setInt32At(kSplitBySizeOffset, v ? 1 : 0); }
  std::string splitSizeText() const { return textAt(kSplitSizeTextOffset, kSplitSizeTextBytes); }
  void setSplitSizeText(const std::string& v) {
    setTextAt(kSplitSizeTextOffset, kSplitSizeTextBytes, v);
  }
  Mp3Settings mp3Settings() const;
  void setMp3Settings(const Mp3Settings& v);

 private:
  bool textsTerminated() const;

  std::array<uint8_t, kBytes> m_bytes{};
};

}  // namespace brivane
