// SPDX-License-Identifier: GPL-2.0-or-later
// One update of the product: ask the server for the latest version, then
// download and install the files its description lists. Shared by the
// dialog and the batch mode; knows nothing of windows.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/HttpClient.h"
#include "update/UpdateIni.h"
#include "update/UpdateUrl.h"

namespace brivane::update {

struct SessionHooks {
  std::function<void(const std::string&)> status;  // the status line's new text
  std::function<void(int)> progress;               // percent of the current file
  std::function<void(const std::string&)> error;   // a failure to show on its own
};

class UpdateSession {
 public:
  // folder: the product's folder (the updater's own), where files are installed.
  UpdateSession(std::string program, std::string installedVersion, UpdateUrl url,
                std::string folder, HttpOptions http = {}, SessionHooks hooks = {});

  enum class Check { Newer, Latest, Failed };
  // Fetches and reads the update description. Blocks.
  Check check();
  const std::string& latestVersion() const { return m_latest; }

  struct FileReport {
    std::string path;       // the object path as listed
    std::string localName;  // empty when the path gives no allowed name
    bool installed = false;
    std::string reason;  // why not installed
  };
  // Installs the listed files in order after a check that found a newer
  // version; stops at the first that fails, leaving it as it was and the
  // ones before it installed. Installs nothing into a folder the system's
  // package manager installed, and says so. Blocks.
  bool install();
  const std::vector<FileReport>& reports() const { return m_reports; }

  // Stops a running check or install soon; callable from any thread.
  void cancel() { m_cancelled = true; }

  const std::string& program() const { return m_program; }
  // The product's program in the folder, which must not run while it is replaced.
  std::string programPath() const { return m_folder + "/" + m_program; }

 private:
  bool installOne(int n, const std::string& path, int dirFd, FileReport& report);
  void status(const std::string& text) const;

  std::string m_program;
  std::string m_installed;
  UpdateUrl m_url;
  std::string m_folder;
  HttpOptions m_http;
  SessionHooks m_hooks;
  std::optional<UpdateIni> m_ini;
  std::string m_latest;
  std::vector<FileReport> m_reports;
  std::atomic<bool> m_cancelled{false};
};

}  // namespace brivane::update
