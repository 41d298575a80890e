// SPDX-License-Identifier: GPL-2.0-or-later
// The files of a burn project decoded, in order, into one stream of raw CD
// audio (little-endian 16-bit stereo at 44.1 kHz, padded to whole sectors):
// the .bin of an image and what a drive is sent are this same stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "burner/CueSheet.h"
#include "burner/DiscLayout.h"

namespace brivane::burner {

struct DiscSource {
  std::string path;
  std::string title;  // the track's CD-TEXT title; empty: from the file name
};

// Called on the thread that runs the job.
struct DiscProgress {
  // While a file is decoded: its index among the files that are burnt,
  // their count and how far it is, 0 to 100.
  std::function<void(size_t file, size_t files, double percent)> decoding;
  // Once per file given: error is empty when it was decoded (or checked),
  // else why it is left out or failed the job.
  std::function<void(const std::string& path, const std::string& error)> fileDone;
  // While a drive writes: 0 to 100, and the drive's state in words.
  std::function<void(double percent, const std::string& state)> writing;
  // Set from any thread to stop the job at its next block.
  const std::atomic<bool>* cancel = nullptr;

  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

struct ProbedFile {
  std::string path;
  std::string title;
  int64_t expectedFrames = 0;
};

// Opens every file to learn its length. With skipUndecodable a file that
// cannot be decoded is reported through fileDone and left out; without it,
// the first such file fails the whole job (*error set, false returned).
bool probeFiles(const std::vector<DiscSource>& sources, bool skipUndecodable,
                const DiscProgress& progress, std::vector<ProbedFile>* files,
                std::vector<std::string>* leftOut, std::string* error);

struct DecodeResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;  // for a person
  DiscLayout layout;  // from the decoded lengths
  DiscText text;
};

// Decodes files one after the other into fd at its current position, then
// pads the stream to the layout's length. Fails rather than leave a file
// out once the stream has begun.
DecodeResult decodeToStream(const std::vector<ProbedFile>& files, int fd,
                            const std::string& streamName, const DiscProgress& progress);

}  // namespace brivane::burner
