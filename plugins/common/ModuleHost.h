// SPDX-License-Identifier: GPL-2.0-or-later
// What a module keeps of the host: the values handed to setHost, and the
// windows it shows through the host's window services.
#pragma once

#include <cstdint>
#include <string>

#include "plugin-api/mism.h"
#include "plugins/common/StreamSelector.h"

namespace brivane::mism {

// Host text ids the modules ask for.
inline constexpr uint32_t kTextSelectorCaption = 402;
inline constexpr uint32_t kTextSelectorExplanation = 403;
inline constexpr uint32_t kTextSelectorOk = 404;
inline constexpr uint32_t kTextVideoHeading = 405;
inline constexpr uint32_t kTextAudioHeading = 406;
inline constexpr uint32_t kTextAudioWord = 407;
inline constexpr uint32_t kTextCarriedIn = 408;
inline constexpr uint32_t kTextVideoWord = 409;

inline constexpr int32_t kDefaultSearchSizeKB = 5000;

// The four host values. Before setHost a module still works: no texts, the
// default search size, no windows.
struct ModuleHost {
  MismLookupText lookupText = nullptr;
  int32_t searchSizeKB = kDefaultSearchSizeKB;
  uintptr_t ownerWindow = 0;
  const MismWindowServices* windows = nullptr;

  void set(const MismHostInfo* info);
  // The host's text for an id; "" without a host or for an unknown id.
  const char* text(uint32_t id) const;
};

// The modeless parser window: progress bar and the two counts. Without window
// services every call does nothing.
class ParserWindow {
 public:
  explicit ParserWindow(const ModuleHost& host);
  ~ParserWindow();  // destroys the window
  ParserWindow(const ParserWindow&) = delete;
  ParserWindow& operator=(const ParserWindow&) = delete;

  void setLabel(uint32_t controlId, const std::string& text);
  // Sets the bar when the percentage changed since the last call.
  void setProgress(int32_t percent);

 private:
  const MismWindowServices* m_windows = nullptr;
  uintptr_t m_window = 0;
  int32_t m_percent = -1;
};

// Runs the modal selector for `selector` through the host's window services.
// OK and Cancel alike leave the flags as the user set them; without window
// services (or when the window cannot be shown) the preselection stands.
void runSelectorDialog(const ModuleHost& host, StreamSelector& selector);

}  // namespace brivane::mism
