// SPDX-License-Identifier: GPL-2.0-or-later
// The library's one project, as the twelve exported operations see it: the
// files, the options, the page's callbacks and the preview.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "burner/AudioPreview.h"
#include "burner/DiscDecoder.h"
#include "burner/FoxBurner.h"

namespace brivane::burner {

class BurnSession {
 public:
  static BurnSession& instance();

  void reset();
  FoxBurnOptions options();
  void setOptions(const FoxBurnOptions& options);
  void addFile(const std::string& path);
  void clear();
  std::vector<std::string> files();
  void setProgressCallback(FoxDecoderProgressCallback callback, void* user);
  void setDoneCallback(FoxDecodeDoneCallback callback, void* user);
  // Progress for a burn job: the page's callbacks, from the job's thread.
  DiscProgress progressForJob();
  AudioPreview& preview();

  static FoxBurnOptions defaultOptions();

 private:
  BurnSession() = default;
  std::mutex m_lock;
  std::vector<std::string> m_files;
  FoxBurnOptions m_options = defaultOptions();
  FoxDecoderProgressCallback m_progress = nullptr;
  void* m_progressUser = nullptr;
  FoxDecodeDoneCallback m_done = nullptr;
  void* m_doneUser = nullptr;
  std::unique_ptr<AudioPreview> m_preview;
};

}  // namespace brivane::burner
