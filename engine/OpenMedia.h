// SPDX-License-Identifier: GPL-2.0-or-later
// Open Media without the windows: which mounted discs hold a movie, and which
// file of a disc is its movie.
//
// The front end's command:
//   auto discs = findMovieDiscs();
//   exactly one: use it; else let the user choose (an empty list too)
//   DiscMovie m = locateDiscMovie(disc.mountPoint, engine.inputModules);
//   m.path.empty() ? show m.message as information : open m.path
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/MountTable.h"

namespace brivane {

class InputPluginHost;

struct MovieDisc {
  std::string mountPoint;  // the disc's root folder
  std::string device;      // the mount's source: "/dev/sr0", "/dev/loop3"
  std::string fsType;
  bool optical = false;  // an iso9660 or udf file system on a CD/DVD drive
};

// The mounted optical discs (iso9660 or udf on /dev/sr*), whatever they hold,
// and every other mounted file system whose root holds a VIDEO_TS, MPEGAV or
// MPEG2 folder (a disc image mounted through a loop device, a USB copy), in
// the table's order. Pseudo and network file systems are never looked into,
// so a stale share cannot hang the command. A mount point that was mounted
// over again counts once, with its last mount.
std::vector<MovieDisc> findMovieDiscs(
    const std::string& mountTablePath = platform::kSystemMountTable);

// True when the front end must let the user choose: any number of discs but one.
inline bool needsDriveChooser(const std::vector<MovieDisc>& discs) { return discs.size() != 1; }

struct DiscMovie {
  std::string path;     // the movie file to open; empty when the disc holds none
  std::string message;  // with no path: what to tell the user
};

// Asks whether some input module accepts a file (the host's canOpen round).
using AcceptsFile = std::function<bool(const std::string& path)>;

// The movie of the disc whose root is root, names matched without case (a
// file system shows "VIDEO_TS" or "video_ts" depending on its options), the
// first rule that finds a file wins:
//   VIDEO_TS/VIDEO_TS.IFO when an input module accepts it (a DVD title reader);
//   VIDEO_TS/VTS_01_0.IFO;
//   the first MPEGAV/*.DAT of a Video CD, by name;
//   the first MPEG2/*.MPG of a Super Video CD, by name.
// Otherwise no path and the "Video file ... was not found" message.
DiscMovie locateDiscMovie(const std::string& root, const AcceptsFile& accepts);
DiscMovie locateDiscMovie(const std::string& root, const InputPluginHost& modules);

// The entry of dir named name without regard to case, as a full path; "" when
// there is none. An exact match is preferred.
std::string findNameIgnoringCase(const std::string& dir, const std::string& name);

}  // namespace brivane
