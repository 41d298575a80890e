// SPDX-License-Identifier: GPL-2.0-or-later
// One update of the product: check the server's version, install its files.
#include "update/UpdateSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "update/LocalFile.h"
#include "update/PackageOwner.h"
#include "update/Version.h"

namespace brivane::update {

namespace {

// One mebibyte, passed as maxBytes only for the description fetch in check(); listed files
// download with m_http's own setting.
constexpr std::int64_t kMaxDescriptionBytes = 1 << 20;

// A private, already unlinked file for the description: nobody can plant or
// link a file there, and nothing is left behind whatever happens.
int privateTempFile() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmp = std::getenv("TMPDIR");
  // The first non-empty of XDG_RUNTIME_DIR and TMPDIR, else /tmp; a variable that is set but empty
  // counts as unset.
  std::string dir = runtime && *runtime ? runtime : tmp && *tmp ? tmp : "/tmp";
  std::string name = dir + "/brivane-update-XXXXXX";
  // mkostemp replaces the six X's in name and creates the file exclusively; O_CLOEXEC keeps the
  // descriptor out of programs started by exec.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

std::string readAll(int fd) {
  std::string text;
  char block[2048];
  // httpGet wrote through this descriptor and left its offset at the end, so reading starts again
  // at byte 0.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;)
    text.append(block, static_cast<size_t>(n));
  return text;
}

bool isSha256Hex(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                          [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

UpdateSession::UpdateSession(std::string program, std::string installedVersion, UpdateUrl url,
                             std::string folder, HttpOptions http, SessionHooks hooks)
    : m_program(std::move(program)),
      m_installed(std::move(installedVersion)),
      m_url(std::move(url)),
      m_folder(std::move(folder)),
      m_http(http),
      m_hooks(std::move(hooks)) {
  // noProxy follows the address alone, whatever the caller set in http.
  m_http.noProxy = m_url.loopback;
}

void UpdateSession::status(const std::string& text) const {
  if (m_hooks.status) m_hooks.status(text);
}

UpdateSession::Check UpdateSession::check() {
  status("Linking update server...");
  const int fd = privateTempFile();
  if (fd < 0) {
    status("Linking update server is failed! ");
    if (m_hooks.error)
      m_hooks.error(std::string("cannot make a temporary file: ") + std::strerror(errno));
    return Check::Failed;
  }
  HttpOptions options = m_http;
  options.maxBytes = kMaxDescriptionBytes;
  const HttpResult got = httpGet(m_url.url, fd, options,
                                 [this](std::uint64_t, std::uint64_t) { return !m_cancelled; });
  if (!got.ok) {
    ::close(fd);
    status("Linking update server is failed! ");
    // A cancelled check fails quietly: only the status line changes, the error hook is not called.
    if (m_hooks.error && !m_cancelled) m_hooks.error(m_url.url + ": " + got.reason);
    return Check::Failed;
  }
  status("Reading version information...");
  m_ini = UpdateIni::parse(readAll(fd));
  ::close(fd);
  // A missing or empty VERSION counts as "1.0"; with installed "1.0" that is not newer, so the
  // check reports Latest.
  m_latest = m_ini->value(m_program, "VERSION").value_or("1.0");
  if (m_latest.empty()) m_latest = "1.0";
  if (!isNewerVersion(m_latest, m_installed)) {
    status("Your product is the last version. \n");
    return Check::Latest;
  }
  status("Found the lastest version: " + m_program + " " + m_latest);
  return Check::Newer;
}

bool UpdateSession::install() {
  // Reports describe only the latest call; before any check that read a description, install
  // returns false with none.
  m_reports.clear();
  if (!m_ini) return false;
  // The package manager keeps a list of what it installed and replaces it
  // on its own updates: files replaced behind its back would be reported as
  // changed, and overwritten again by the next package.
  const std::string package = packageOwning(m_folder);
  if (!package.empty()) {
    status(m_program + " in " + m_folder + " was installed by the package " + package +
           ": install the newer version through the system's package manager.");
    return false;
  }
  // The folder is opened once, and every file is inspected and staged relative to this descriptor.
  const int dirFd = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    status(m_folder + " cannot be opened: " + std::strerror(errno));
    return false;
  }
  bool ok = true;
  // FILE0, FILE1, ... are read until the first missing or empty key: with FILE0 and FILE2 listed,
  // only FILE0 is installed.
  for (int n = 0;; ++n) {
    const std::string path = m_ini->value(m_program, "FILE" + std::to_string(n)).value_or("");
    if (path.empty()) break;
    // The report is added before installing, so the file that stops the loop has one carrying its
    // reason.
    FileReport& report = m_reports.emplace_back();
    report.path = path;
    if (!installOne(n, path, dirFd, report)) {
      ok = false;
      break;
    }
  }
  ::close(dirFd);
  if (ok) status("Updating is finished! \n");
  return ok;
}

bool UpdateSession::installOne(int n, const std::string& path, int dirFd, FileReport& report) {
  const auto fail = [&](const std::string& reason) {
    report.reason = reason;
    status(path + " is not updated: " + reason);
    return false;
  };
  const auto url = fileUrl(m_url, path);
  if (!url) return fail("not a path on the update server");
  const auto name = localFileName(path);
  if (!name) return fail("its file name is not allowed");
  report.localName = *name;
  // The hash key is optional: without FILE<n>SHA256 the download goes unchecked, while a malformed
  // one refuses the file before anything is fetched.
  const auto sha = m_ini->value(m_program, "FILE" + std::to_string(n) + "SHA256");
  if (sha && !isSha256Hex(*sha)) return fail("its SHA-256 in update.ini is not 64 hex digits");

  const TargetFile target = inspectTarget(dirFd, *name);
  if (target.kind == TargetFile::Link) return fail(*name + " is a symbolic link");
  if (target.kind == TargetFile::Other) return fail(*name + " is not a regular file");

  std::string error;
  auto staged = StagedFile::create(dirFd, *name, &error);
  // A file that cannot be staged gets the error hook's locked-file message rather than fail();
  // report.reason keeps the underlying error.
  if (!staged) {
    const std::string local = m_folder + "/" + *name;
    if (m_hooks.error)
      m_hooks.error("when writing file " + local +
                    " error occured!\nThis file is locked, please exit.\n");
    report.reason = error;
    return false;
  }
  status("Downloading the program: " + path);
  if (m_hooks.progress) m_hooks.progress(0);
  const HttpResult got = httpGet(*url, staged->fd(), m_http, [this](auto received, auto total) {
    // Percent of this file, sent only when the total is known: 512 of 2048 bytes gives 25; a total
    // of 0 sends nothing and avoids dividing by zero.
    if (m_hooks.progress && total > 0) m_hooks.progress(static_cast<int>(received * 100 / total));
    return !m_cancelled;
  });
  // A 404 gets its own status text instead of fail()'s, but the report still takes the HTTP
  // reason.
  if (got.status == 404) {
    report.reason = got.reason;
    status(path + " is not exist. ");
    return false;
  }
  if (!got.ok) return fail(got.reason);
  // The listed hash may use capitals; it is lowered before being compared with got.sha256Hex.
  if (sha && lower(*sha) != got.sha256Hex) return fail("its SHA-256 does not match update.ini");

  mode_t mode = target.mode;
  // An existing file keeps its mode; a new one is executable only as the program or a .so or
  // .plugin: "libx.so" gets 0755, "readme.txt" 0644.
  if (target.kind == TargetFile::Missing) {
    const bool program = *name == m_program || endsWith(*name, ".so") || endsWith(*name, ".plugin");
    mode = program ? 0755 : 0644;
  }
  if (!staged->commit(mode, &error)) return fail(error);
  report.installed = true;
  status(path + "Updating is finished!");
  return true;
}

}  // namespace brivane::update
