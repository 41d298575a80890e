// SPDX-License-Identifier: GPL-2.0-or-later
// A CD image for later burning or for players that mount cue sheets: a .bin
// of raw CD-DA sectors (little-endian samples, the sheet's BINARY type) and a
// .cue sheet beside it with CD-TEXT titles.
#pragma once

#include <string>
#include <vector>

#include "burner/CdAudio.h"
#include "burner/DiscDecoder.h"

namespace brivane::burner {

struct ImageRequest {
  std::vector<DiscSource> files;
  std::string cuePath;  // the .bin goes beside it, named after it
  std::string discTitle;
  std::string performer;
  int64_t capacitySectors = int64_t{kDefaultDiscMinutes} * 60 * kSectorsPerSecond;
  bool overwrite = false;        // else existing files are left alone and the job fails
  bool skipUndecodable = false;  // else one file that cannot be decoded fails the job
};

struct JobResult {
  bool ok = false;
  bool cancelled = false;
  std::string message;               // what went wrong, for a person
  std::vector<std::string> leftOut;  // files that could not be decoded
  DiscLayout layout;
};

// The .bin path for a cue sheet path: "disc.cue" gives "disc.bin".
std::string binPathFor(const std::string& cuePath);

// Both files are written under temporary names in the target folder and
// take their names only when complete, the sheet last: a failed, cancelled
// or too long job leaves nothing under the final names (and an existing
// image as it was). Runs on the calling thread.
JobResult writeImage(const ImageRequest& request, const DiscProgress& progress);

}  // namespace brivane::burner
