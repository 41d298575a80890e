// SPDX-License-Identifier: GPL-2.0-or-later
// File-system services on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"

namespace brivane::platform {

std::string programDirectory() {
  std::error_code ec;
  // /proc/self/exe links to the running executable, so its parent is the program's folder; any
  // error (no /proc, an unreadable link) gives the empty string.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

namespace {

// Strips every trailing '/' but keeps a lone root: "/usr/bin//" becomes "/usr/bin", and "/" stays
// "/".
std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool isDirectory(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

// The module folder of a program installed in programDir (<prefix>/bin), or
// "" when programDir is not laid out so.
std::string installedModuleDirectory(const std::string& programDir) {
  const std::filesystem::path bin =
      std::filesystem::path(withoutTrailingSlash(programDir)).lexically_normal();
  // A folder not named bin, or one with Plugins/ beside it, gives "", so moduleDirectoryFor keeps
  // the program's own folder. For "/usr/bin/" the module folder checked next is
  // "/usr/lib/brivane".
  if (bin.filename() != "bin" || isDirectory(bin / "Plugins")) return "";
  const std::filesystem::path modules = bin.parent_path() / "lib" / "brivane";
  if (!isDirectory(modules / "Plugins")) return "";
  return withoutTrailingSlash(modules.string());
}

}  // namespace

std::string moduleDirectoryFor(const std::string& programDir) {
  const std::string installed = installedModuleDirectory(programDir);
  return installed.empty() ? withoutTrailingSlash(programDir) : installed;
}

std::string moduleDirectory() { return moduleDirectoryFor(programDirectory()); }

bool isInstalledProgramFolder(const std::string& dir) {
  if (dir.empty()) return false;
  std::filesystem::path p = std::filesystem::path(dir).lexically_normal();
  // dir is itself a <prefix>/bin whose lib/brivane holds Plugins/.
  if (!installedModuleDirectory(withoutTrailingSlash(p.string())).empty()) return true;
  // A module folder or one below it: <prefix>/lib/brivane[/...] whose
  // <prefix>/bin is an installed program's folder.
  for (; p.has_relative_path() && p != p.root_path(); p = p.parent_path()) {
    if (p.filename() != "brivane" || p.parent_path().filename() != "lib") continue;
    const std::filesystem::path bin = p.parent_path().parent_path() / "bin";
    // Walks up from dir toward the root, so "/usr/lib/brivane/Plugins/x" matches at
    // "/usr/lib/brivane" when "/usr/bin" resolves to exactly that folder.
    if (installedModuleDirectory(bin.string()) == withoutTrailingSlash(p.string())) return true;
  }
  return false;
}

std::vector<std::string> listMatching(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    // FNM_PERIOD lets a leading '.' match only a literal dot, so "*" patterns skip hidden files as
    // well as "." and "..".
    if (fnmatch(pattern.c_str(), e->d_name, FNM_PERIOD) != 0) continue;
    struct stat st;
    std::string path = dir + "/" + e->d_name;
    // stat follows symlinks, so a link to a regular file is listed under the link's name; entries
    // stat cannot reach are skipped.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Reads errno, so callers restore it after close or unlink may have changed it.
static bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t sizeBytes,
                         std::string* error) {
  std::filesystem::path target(path);
  std::error_code ec;
  // A failure here is not reported itself; mkstemp then fails and reports the cause.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  std::string tmp = path + ".tmp-XXXXXX";
  // mkstemp rewrites the XXXXXX in tmp's buffer in place; the temporary sits beside path, so the
  // rename stays within one file system.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return fail(error, "cannot create " + tmp);
  const char* p = static_cast<const char*>(data);
  size_t left = sizeBytes;
  while (left > 0) {
    // Short writes advance p and loop; EINTR retries the same chunk.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = saved;
      return fail(error, "cannot write " + tmp);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // mkstemp creates 0600; stored settings are ordinary user files.
  fchmod(fd, 0644);
  // The data reaches disk before rename makes path name it.
  if (fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot flush " + tmp);
  }
  // rename replaces path in one step; on failure the temporary is removed and path is untouched.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot rename " + tmp + " to " + path);
  }
  return true;
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char buf[65536];
  // Reads 64 KiB chunks until read returns 0; after a failed read out keeps the bytes read before
  // it.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

}  // namespace brivane::platform
