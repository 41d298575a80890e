// SPDX-License-Identifier: GPL-2.0-or-later
// The CD maker page as a user sees it after a rip for burning.
#include "tests/app/pages/CdMakerPageShot.h"

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>

#include "app/pages/CdMakerPage.h"
#include "tests/burner/BurnerTestFiles.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {

bool shootCdMakerPage(const QString& dir) {
  // Quiet 8 kHz mono files: long enough to reach the meter's amber zone,
  // small enough to write in a moment.
  const std::string files = freshTempDir("cdpage-shot");
  std::vector<std::string> paths;
  for (int minutes : {26, 24, 27}) {
    const std::string path = files + "/AudioOut" + std::to_string(paths.size()) + ".wav";
    writeBytes(path, wavFile({.channels = 1, .rate = 8000, .bits = 8},
                             std::vector<uint8_t>(size_t(minutes) * 60 * 8000, 128)));
    paths.push_back(path);
  }
  bool saved = false;
  {
    app::CdMakerPage page;
    page.addFiles(paths);
    page.resize(760, 360);
    page.show();
    QCoreApplication::processEvents();
    const QString path = dir + "/cd-maker-page.png";
    saved = page.grab().toImage().save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  }
  std::filesystem::remove_all(files);
  return saved;
}

}  // namespace brivane::test
