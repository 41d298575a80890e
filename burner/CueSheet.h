// SPDX-License-Identifier: GPL-2.0-or-later
// The cue sheet of a CD image: one raw CD-DA .bin, one AUDIO track per
// layout track, CD-TEXT titles.
#pragma once

#include <string>
#include <vector>

#include "burner/DiscLayout.h"

namespace brivane::burner {

struct DiscText {
  std::string title;                    // the disc's: the movie's name
  std::string performer;                // the disc's and every track's; none when empty
  std::vector<std::string> fileTitles;  // one per file, in file order
};

// binName is the .bin's name without a folder, as the sheet names it. Texts
// lose double quotes and control characters (a sheet cannot carry them) and
// are cut to 80 bytes at a character boundary.
std::string makeCueSheet(const DiscLayout& layout, const std::string& binName,
                         const DiscText& text);

// The title a file's track gets: its name without folder and extension.
std::string titleFromPath(const std::string& path);
// A text as a cue sheet may quote it.
std::string cueText(const std::string& text);

}  // namespace brivane::burner
