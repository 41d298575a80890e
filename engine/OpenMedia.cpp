// SPDX-License-Identifier: GPL-2.0-or-later
// Open Media without the windows: mounted discs and the movie of a disc.
#include "engine/OpenMedia.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "base/StringTable.h"
#include "engine/InputPluginHost.h"

namespace brivane {

namespace {

// File systems with no disc in them, or whose look-up can block for long.
bool neverLookedInto(const std::string& fsType) {
  // Compared as whole strings with exact case, so "fuse.sshfs" matches only itself and any type
  // not listed here, such as "ext4" or "iso9660", is looked into.
  static constexpr std::string_view kSkipped[] = {
      "proc",       "sysfs",    "devtmpfs", "devpts",  "cgroup",     "cgroup2",
      "securityfs", "pstore",   "debugfs",  "tracefs", "bpf",        "mqueue",
      "hugetlbfs",  "configfs", "fusectl",  "autofs",  "rpc_pipefs", "binfmt_misc",
      "efivarfs",   "nsfs",     "ramfs",    "nfs",     "nfs4",       "cifs",
      "smb3",       "smbfs",    "ncpfs",    "9p",      "fuse.sshfs", "fuse.rclone",
      "ceph",       "afs",      "selinuxfs"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), fsType) != std::end(kSkipped);
}

// Sizes must agree before the bytes are compared; each byte goes through unsigned char so that
// bytes above 127 are valid tolower arguments, and only single-byte letters are folded.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Strictly longer: a file named just ".DAT" does not count as ending with ".DAT".
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() &&
         equalIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

// stat follows symbolic links, and a path that cannot be stat'ed counts as no folder.
bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names come in readdir's order, without "." and ".."; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> entryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

// Avoids a doubled slash: "/media/cd/" and "x" give "/media/cd/x", as "/media/cd" does; an empty
// dir gives "/x".
std::string joinPath(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The first regular file of dir whose name ends with suffix, without regard
// to case, in the order of the names folded to lower case (a disc lists
// AVSEQ01 before AVSEQ02 in either case).
std::string firstFileEndingWith(const std::string& dir, std::string_view suffix) {
  std::vector<std::string> names = entryNames(dir);
  auto folded = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Names that fold alike are ordered by their raw bytes, so "AVSEQ01.DAT" comes before
  // "avseq01.dat" ('A' < 'a') and the choice does not depend on readdir's order.
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    std::string fa = folded(a), fb = folded(b);
    return fa != fb ? fa < fb : a < b;
  });
  for (const std::string& name : names) {
    // The suffix is checked first, so stat runs only for candidate names.
    if (!endsWithIgnoringCase(name, suffix)) continue;
    std::string path = joinPath(dir, name);
    if (isRegularFile(path)) return path;
  }
  return "";
}

std::string subfolder(const std::string& root, const char* name) {
  std::string path = findNameIgnoringCase(root, name);
  return !path.empty() && isDirectory(path) ? path : "";
}

std::string fileIn(const std::string& dir, const char* name) {
  if (dir.empty()) return "";
  std::string path = findNameIgnoringCase(dir, name);
  return !path.empty() && isRegularFile(path) ? path : "";
}

// One listing of the root: a system has many mounts to look into.
bool holdsMovieFolder(const std::string& root) {
  for (const std::string& name : entryNames(root)) {
    for (const char* folder : {"VIDEO_TS", "MPEGAV", "MPEG2"})
      if (equalIgnoringCase(name, folder) && isDirectory(joinPath(root, name))) return true;
  }
  return false;
}

}  // namespace

// lstat, so an exactly named entry counts even when it is a dangling link; otherwise the first
// entry in readdir order that matches without case wins.
std::string findNameIgnoringCase(const std::string& dir, const std::string& name) {
  std::string exact = joinPath(dir, name);
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return exact;
  for (const std::string& entry : entryNames(dir))
    if (equalIgnoringCase(entry, name)) return joinPath(dir, entry);
  return "";
}

std::vector<MovieDisc> findMovieDiscs(const std::string& mountTablePath) {
  std::vector<MovieDisc> discs;
  // The earlier entry for the same mount point is dropped before the filters run, so a later mount
  // over it removes it even when that later mount is skipped or holds no movie.
  for (const platform::MountEntry& m : platform::readMountTable(mountTablePath)) {
    auto same = std::find_if(discs.begin(), discs.end(),
                             [&](const MovieDisc& d) { return d.mountPoint == m.mountPoint; });
    if (same != discs.end()) discs.erase(same);
    if (neverLookedInto(m.fsType)) continue;
    MovieDisc disc{m.mountPoint, m.source, m.fsType, false};
    // Both conditions are needed: an iso9660 image on a loop device is not optical and is kept
    // only if it holds a movie folder.
    disc.optical =
        (m.fsType == "iso9660" || m.fsType == "udf") && platform::isOpticalDevice(m.source);
    if (disc.optical || holdsMovieFolder(m.mountPoint)) discs.push_back(std::move(disc));
  }
  return discs;
}

DiscMovie locateDiscMovie(const std::string& root, const AcceptsFile& accepts) {
  DiscMovie result;
  // With VIDEO_TS present but neither IFO file in it, the search goes on to MPEGAV and MPEG2.
  if (std::string videoTs = subfolder(root, "VIDEO_TS"); !videoTs.empty()) {
    std::string menu = fileIn(videoTs, "VIDEO_TS.IFO");
    // An empty accepts function counts as refusal, so the title-set file is used instead.
    if (!menu.empty() && accepts && accepts(menu)) {
      result.path = menu;
      return result;
    }
    result.path = fileIn(videoTs, "VTS_01_0.IFO");
    if (!result.path.empty()) return result;
  }
  if (std::string mpegav = subfolder(root, "MPEGAV"); !mpegav.empty()) {
    result.path = firstFileEndingWith(mpegav, ".DAT");
    if (!result.path.empty()) return result;
  }
  if (std::string mpeg2 = subfolder(root, "MPEG2"); !mpeg2.empty()) {
    result.path = firstFileEndingWith(mpeg2, ".MPG");
    if (!result.path.empty()) return result;
  }
  result.message = formatText(textid::kVideoFileNotFound, "");
  return result;
}

// A file is accepted when the host finds a module for it.
DiscMovie locateDiscMovie(const std::string& root, const InputPluginHost& modules) {
  return locateDiscMovie(
      root, [&](const std::string& path) { return modules.chooseModule(path) != nullptr; });
}

}  // namespace brivane
