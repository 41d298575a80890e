// SPDX-License-Identifier: GPL-2.0-or-later
// avi-options-screenshot DIR: the AVI module's options window as the host
// opens it, saved as DIR/avi-options.png for a person to look at.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "engine/OutputPluginHost.h"
#include "tests/plugins/avi/dialog/DialogDriver.h"
#include "tests/support/TestPaths.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // With no argument, the picture goes to a "screenshots" folder relative to the working folder.
  const QString dir = argc > 1 ? argv[1] : "screenshots";
  QDir().mkpath(dir);
  brivane::OutputPluginHost host;
  // A fresh settings folder, so the window shows its default state plus the choices made below.
  host.setSettingsDirectory(brivane::test::freshTempDir("avi-options-shot"));
  if (!host.loadOne(brivane::test::pluginDir() + "/avi.mosm.plugin")) {
    std::fprintf(stderr, "avi-options-screenshot: avi.mosm.plugin not found\n");
    return 1;
  }
  bool saved = false;
  brivane::test::whenModalShows([&](QDialog& d) {
    QListWidget* video = brivane::test::listNamed(d, "videoList1000");
    const int mpeg4 = brivane::test::rowContaining(*video, "MPEG-4 part 2");
    // A missing row leaves the window's own selection in place rather than failing the picture.
    if (mpeg4 >= 0) video->setCurrentRow(mpeg4);
    QListWidget* audio = brivane::test::listNamed(d, "audioList1004");
    const int mp3 = brivane::test::rowContaining(*audio, "MP3");
    if (mp3 >= 0) audio->setCurrentRow(mp3);
    // Resized after the selections change, since the labels beside the lists may now need more
    // room.
    d.adjustSize();
    saved = d.grab().save(dir + "/avi-options.png");
    // Rejecting ends the modal loop, so host.command returns.
    d.reject();
  });
  host.command(host.findType("aviout"), MOSM_CMD_CONFIGURE, 0, 0);
  std::printf("%s\n", saved ? qPrintable(dir + "/avi-options.png") : "no picture saved");
  return saved ? 0 : 1;
}
