// SPDX-License-Identifier: GPL-2.0-or-later
// A DVD-Video disc or folder as its IFO files describe it: its titles, and
// the one a path chooses. Shared by the DVD input module and the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dvdinfo/DvdTitle.h"

namespace brivane::dvd {

// The name the DVD input module gives itself, by which a host tells that a
// movie it opened is read through this disc model.
constexpr const char* kModuleName = "DVD Video MISM";

// Which file of a VIDEO_TS folder a path names.
enum class DvdName {
  None,      // not one of the names below
  VideoTs,   // VIDEO_TS.IFO (or .BUP): the disc's title table
  TitleSet,  // VTS_xx_0.IFO (or .BUP): one title set's program chains
  FirstVob,  // VTS_xx_1.VOB: a title set's VOB files, read as one stream
  Image,     // NAME.ISO: an image of a whole disc, read as VIDEO_TS.IFO
};

// A path with an optional "#title=N" behind the file name.
struct DvdPath {
  std::string file;  // the file itself
  // The folder that holds it; for an image, the image itself, which
  // libdvdread opens in place of a folder.
  std::string folder;
  DvdName name = DvdName::None;
  int titleSet = 0;  // xx of VTS_xx_*; 0 for VIDEO_TS
  int title = 0;     // N of "#title=N", 0 when none was given
};

// Splits off "#title=N" (N from 1) and classifies the file name, whatever its
// case. name is None for any other name or a malformed title suffix.
// Whether an image holds a disc is left to readDvdDisc.
DvdPath parseDvdPath(const std::string& path);

struct DvdDisc {
  DvdPath path;
  std::vector<DvdTitle> titles;  // numbered 1..n as listed
  // The title the stream reads: titles[chosen], or wholeSet when chosen is -1.
  int chosen = -1;
  DvdTitle wholeSet;  // VTS_xx_1.VOB without a title: every VOB of the set
  const DvdTitle& title() const { return chosen >= 0 ? titles[chosen] : wholeSet; }
};

// Reads the IFO files (the .BUP copy where an IFO is damaged) that path
// names and picks its title: the one asked for with "#title=N"; else the
// longest title of the disc for VIDEO_TS.IFO or an image, the longest program chain of
// the set for VTS_xx_0.IFO, and the whole set for VTS_xx_1.VOB. False with a
// message for the user when it is no DVD name, cannot be read, or has no
// such title.
bool readDvdDisc(const std::string& path, DvdDisc& disc, std::string* error);

// Language code as text: "en", or "" when it is not two letters.
std::string languageText(uint16_t code);

}  // namespace brivane::dvd
