// SPDX-License-Identifier: GPL-2.0-or-later
// update: brings the product in this program's folder up to date from the
// maker's update server.
#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "update/BatchUpdate.h"
#include "update/CommandLine.h"
#include "update/UpdateDialog.h"
#include "update/UpdateUrl.h"

using namespace brivane::update;

namespace {

// The folder of this program, where the product's files are installed.
std::string ownFolder() {
  char* path = realpath("/proc/self/exe", nullptr);
  if (!path) return ".";
  std::string folder(path);
  std::free(path);
  return folder.substr(0, folder.rfind('/'));
}

// Errors before any dialog: on stderr in batch mode, in a box otherwise.
int failStart(bool batch, int argc, char** argv, const char* text) {
  if (batch) {
    std::fprintf(stderr, "%s\n", text);
  } else {
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, QStringLiteral("Brivane Online Update"),
                          QString::fromUtf8(text));
  }
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  bool batch = false;
  for (const std::string& arg : args) batch = batch || arg == "--batch";
  const auto line = parseCommandLine(args);
  if (!line) return failStart(batch, argc, argv, kUsage);
  // Transfers run without curl's signal handling (they run on a worker
  // thread): a server that closes a TLS connection must not end the program.
  signal(SIGPIPE, SIG_IGN);
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return failStart(batch, argc, argv, "The network library cannot start.");
  // Refused before any connection is made.
  const auto url = checkUpdateUrl(line->url);
  if (!url) return failStart(batch, argc, argv, kRefusedUrl);

  int code = kExitUpdated;
  if (line->batch) {
    code = runBatch(*line, *url, ownFolder(), stdout, stderr);
  } else {
    QApplication app(argc, argv);
    UpdateDialog dialog(line->program, line->version, *url, ownFolder());
    dialog.show();
    code = app.exec();
  }
  curl_global_cleanup();
  return code;
}
