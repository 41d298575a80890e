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

// The steps an image shares with a burn. Each is false, with
// result->message set, when the job cannot go on.
//
// Probes the files and refuses a project too long for capacitySectors
// before a byte is decoded; *planned is the layout of their probed lengths.
bool planDisc(const std::vector<DiscSource>& sources, bool skipUndecodable, int64_t capacitySectors,
              const DiscProgress& progress, std::vector<ProbedFile>* files, DiscLayout* planned,
              JobResult* result);
// Decodes the files into fd (streamName names it in messages) and checks the
// decoded lengths against capacitySectors again. The result takes the
// decoded layout and whether the job was cancelled.
bool decodeDisc(const std::vector<ProbedFile>& files, int fd, const std::string& streamName,
                int64_t capacitySectors, const DiscProgress& progress, DecodeResult* decoded,
                JobResult* result);

// The .bin path for a cue sheet path: "disc.cue" gives "disc.bin".
std::string binPathFor(const std::string& cuePath);

// Both files are written under temporary names in the target folder and
// take their names only when complete, the sheet last: a failed, cancelled
// or too long job leaves nothing under the final names (and an existing
// image as it was). Runs on the calling thread.
JobResult writeImage(const ImageRequest& request, const DiscProgress& progress);

}  // namespace brivane::burner
