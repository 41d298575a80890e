// SPDX-License-Identifier: GPL-2.0-or-later
// A Video CD or Super Video CD kept as a cue sheet and its raw image: its
// MPEG tracks read as the .DAT files a mounted disc shows.
#pragma once

#include <string>

#include "plugins/common/SectorReader.h"

namespace brivane::vcd {

// The cue sheet that path opens, with the "#track=N" it carries: path
// itself for a file "NAME.cue" (any case) that is there; "NAME.cue" for
// "NAME.bin" when that sheet lies beside it. Empty for any other path.
std::string cueSheetFor(const std::string& path);

// Opens MPEG track N of "NAME.cue#track=N" or "NAME.cue#title=N" (track 1
// without either):
// MPEGAV/AVSEQnn.DAT of a Video CD, else MPEG2/AVSEQnn.MPG of a Super
// Video CD, found through the image's ISO 9660 file system. False with one
// sentence in why when the sheet, its image or the track is wrong.
bool openImageTrack(mism::SectorReader& reader, const std::string& path, std::string& why);

}  // namespace brivane::vcd
