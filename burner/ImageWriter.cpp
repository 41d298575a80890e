// SPDX-License-Identifier: GPL-2.0-or-later
// Writing .bin/.cue CD images.
#include "burner/ImageWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brivane::burner {

namespace {

// Gives the folder to build sibling paths in: "." when the path has no slash, "/" for a file at
// the root, and otherwise everything before the last slash, so "/a/disc.cue" gives "/a".
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Gives everything after the last slash, or the whole path. A path ending in a slash gives an
// empty name, which targetProblem refuses.
std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses lstat, so a dangling symbolic link still counts as taken and is not followed.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A file under a hidden temporary name beside final, removed unless kept.
class TempFile {
 public:
  explicit TempFile(const std::string& final) {
    // Builds "/a/.disc.bin.XXXXXX" for "/a/disc.bin"; mkstemp rewrites the X's in place, hence the
    // writable data(). Keeping the temporary in the target folder lets rename and link work, since
    // both need one file system.
    m_path = folderOf(final) + "/." + nameOf(final) + ".XXXXXX";
    m_fd = ::mkstemp(m_path.data());
    m_created = m_fd >= 0;
    if (m_fd < 0)
      m_error = std::strerror(errno);
    else  // mkstemp makes it private; an image is as readable as any file
      ::fchmod(m_fd, 0666 & ~currentUmask());
  }
  // Every early return in writeImage passes through here: the descriptor is closed if still open,
  // and the temporary is removed unless moveTo gave it its name.
  ~TempFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_created && !m_kept) ::unlink(m_path.c_str());
  }
  int fd() const { return m_fd; }
  const std::string& error() const { return m_error; }
  // Flushes and closes the file; false with error() set.
  bool finish() {
    // fsync comes first so the data is on disk before any final name points at it. m_fd becomes -1
    // on either outcome, so the destructor never closes it twice.
    if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
      m_error = std::strerror(errno);
      m_fd = -1;
      return false;
    }
    m_fd = -1;
    return true;
  }
  // Gives the file its final name. Without overwrite an existing name is
  // never replaced, even one that appeared while the job ran.
  bool moveTo(const std::string& final, bool overwrite) {
    if (overwrite) {
      // rename replaces an existing file in one step. The link branch fails with EEXIST instead of
      // replacing, so a name taken at the last moment is kept; on success only the temporary name
      // is dropped.
      if (::rename(m_path.c_str(), final.c_str()) != 0) return failMove();
    } else if (::link(m_path.c_str(), final.c_str()) == 0) {
      ::unlink(m_path.c_str());
    } else if (errno == EEXIST) {
      m_error = "it already exists";
      return false;
    } else {
      // Some file systems (FAT on a memory stick) have no links.
      if (exists(final)) {
        m_error = "it already exists";
        return false;
      }
      // This fallback checks and then renames in two steps, so it only narrows the window in which
      // a new file could be replaced.
      if (::rename(m_path.c_str(), final.c_str()) != 0) return failMove();
    }
    // Setting this stops the destructor from unlinking the temporary path.
    m_kept = true;
    return true;
  }

 private:
  static mode_t currentUmask() {
    // umask can only be read by setting it, so the old mask goes straight back. With 022, the
    // image gets 0666 & ~022 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }
  bool failMove() {
    m_error = std::strerror(errno);
    return false;
  }
  std::string m_path;
  int m_fd = -1;
  bool m_created = false;
  bool m_kept = false;
  std::string m_error;
};

// Loops over short writes and retries EINTR. A write that returns 0 is reported as ENOSPC, so the
// caller's strerror(errno) still names a cause.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Why the image cannot go where it is asked to, or empty.
std::string targetProblem(const ImageRequest& request, const std::string& binPath) {
  const std::string binName = nameOf(binPath);
  // Refuses an empty name and a .bin name holding a quote or line break, which the message says a
  // cue sheet cannot hold.
  if (nameOf(request.cuePath).empty() || binName.find_first_of("\"\n\r") != std::string::npos)
    return "The image's name cannot be used in a cue sheet: " + request.cuePath;
  // This early look only spares a decode that would fail later; moveTo checks again when the files
  // take their names.
  if (!request.overwrite) {
    for (const std::string& path : {request.cuePath, binPath})
      if (exists(path)) return path + " already exists";
  }
  return {};
}

}  // namespace

std::string binPathFor(const std::string& cuePath) {
  const size_t n = cuePath.size();
  // Replaces a ".cue" suffix in any case, so "Disc.CUE" gives "Disc.bin". Anything else gets
  // ".bin" appended: "disc" gives "disc.bin", and ".cue" alone (n == 4) gives ".cue.bin".
  if (n > 4 && strcasecmp(cuePath.c_str() + n - 4, ".cue") == 0)
    return cuePath.substr(0, n - 4) + ".bin";
  return cuePath + ".bin";
}

bool planDisc(const std::vector<DiscSource>& sources, bool skipUndecodable, int64_t capacitySectors,
              const DiscProgress& progress, std::vector<ProbedFile>* files, DiscLayout* planned,
              JobResult* result) {
  // With skipUndecodable, probeFiles may move files into leftOut. The layout is then built from
  // the expected frames of the files that remain.
  if (!probeFiles(sources, skipUndecodable, progress, files, &result->leftOut, &result->message))
    return false;
  std::vector<int64_t> expected;
  for (const ProbedFile& f : *files) expected.push_back(f.expectedFrames);
  *planned = layoutDisc(expected);
  // checkCapacity returns an empty string when the layout fits, so an empty message is the success
  // signal.
  result->message = checkCapacity(*planned, capacitySectors);
  return result->message.empty();
}

bool decodeDisc(const std::vector<ProbedFile>& files, int fd, const std::string& streamName,
                int64_t capacitySectors, const DiscProgress& progress, DecodeResult* decoded,
                JobResult* result) {
  *decoded = decodeToStream(files, fd, streamName, progress);
  // These are copied before ok is checked, so a failed or cancelled decode still reports them.
  result->cancelled = decoded->cancelled;
  result->layout = decoded->layout;
  if (!decoded->ok) {
    result->message = decoded->error;
    return false;
  }
  // Checked a second time because the decoded lengths may differ from the probed ones.
  result->message = checkCapacity(decoded->layout, capacitySectors);
  return result->message.empty();
}

JobResult writeImage(const ImageRequest& request, const DiscProgress& progress) {
  JobResult result;
  const std::string binPath = binPathFor(request.cuePath);
  result.message = targetProblem(request, binPath);
  if (!result.message.empty()) return result;
  std::vector<ProbedFile> files;
  DiscLayout planned;
  if (!planDisc(request.files, request.skipUndecodable, request.capacitySectors, progress, &files,
                &planned, &result))
    return result;

  // The temporary .bin is created only after planning succeeds, so a project that is too long or
  // undecodable creates no file.
  TempFile bin(binPath);
  if (bin.fd() < 0) {
    result.message = "cannot write the image in " + folderOf(binPath) + ": " + bin.error();
    return result;
  }
  DecodeResult decoded;
  if (!decodeDisc(files, bin.fd(), binPath, request.capacitySectors, progress, &decoded, &result))
    return result;
  if (!bin.finish()) {
    result.message = "cannot write " + binPath + ": " + bin.error();
    return result;
  }

  // The request's disc title and performer replace those in the decoded text; the track-level text
  // stays as decoded.
  decoded.text.title = request.discTitle;
  decoded.text.performer = request.performer;
  TempFile cue(request.cuePath);
  if (cue.fd() < 0 ||
      !writeAll(cue.fd(), makeCueSheet(decoded.layout, nameOf(binPath), decoded.text)) ||
      !cue.finish()) {
    // cue.error() is empty only when writeAll failed, and in that case errno still holds the
    // failed write's cause.
    result.message = "cannot write " + request.cuePath + ": " +
                     (cue.error().empty() ? std::strerror(errno) : cue.error());
    return result;
  }
  // The sheet last, so that a sheet never names a missing or old .bin.
  if (!bin.moveTo(binPath, request.overwrite)) {
    result.message = "cannot write " + binPath + ": " + bin.error();
    return result;
  }
  // If the sheet cannot take its name, the .bin that was just named is unlinked, so no .bin is
  // left without a sheet.
  if (!cue.moveTo(request.cuePath, request.overwrite)) {
    result.message = "cannot write " + request.cuePath + ": " + cue.error();
    ::unlink(binPath.c_str());
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace brivane::burner
