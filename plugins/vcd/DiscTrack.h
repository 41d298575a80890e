// SPDX-License-Identifier: GPL-2.0-or-later
// A Video CD track read from the disc itself. Through the CD file system a
// track file cannot be read: its Mode 2 Form 2 sectors give read errors, and
// Linux shows no RIFF header in front of them. So the track is read as raw
// sectors from the drive (or from a disc image) and served as the sector run
// a .DAT file would hold.
#pragma once

#include <memory>
#include <string>

#include "platform/MountTable.h"
#include "plugins/common/SectorReader.h"

namespace brivane::vcd {

// Where a file of a mounted disc lies on that disc.
struct DiscPlace {
  std::string device;      // the drive, "/dev/sr0"
  std::string pathOnDisc;  // "/MPEGAV/avseq01.dat", as the file system shows it
};

// True when path (links resolved) lies on an iso9660 or udf file system of a
// CD/DVD drive in the mount table; fills place.
bool findOnOpticalDisc(const std::string& path, const std::string& mountTable, DiscPlace& place);

// True for a track the file system cannot give: a *.DAT or *.MPG file (any
// case) on a disc in a drive whose first bytes cannot be read, or are neither
// a RIFF "CDXA" header nor an MPEG pack. A readable file of either kind is
// left to the module that reads it.
bool needsRawRead(const std::string& path, const std::string& mountTable, DiscPlace& place);

// The sectors of the file pathOnDisc (names compared without case and ISO
// 9660 version) of the disc in device: a drive, or a disc image that libcdio
// opens (.cue/.bin, .toc, .nrg). Each sector comes out as 2352 bytes: sync,
// header, then the 2336 bytes of subheader, user data and error-detection
// code that the drive reads. Null with a sentence in why (what failed, and
// what to do when the user can do something).
std::unique_ptr<mism::RawSectors> openDiscTrack(const std::string& device,
                                                const std::string& pathOnDisc, std::string& why);

// Opens path for reader: as a .DAT file, else, for a track of a disc in a
// drive (needsRawRead), from the drive. False when neither works; why then
// tells the user what failed on the drive, or stays empty when path is no
// such track.
bool openTrack(mism::SectorReader& reader, const std::string& path, const std::string& mountTable,
               std::string& why);

}  // namespace brivane::vcd
