// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures of the movie box as a user sees it, for a person to look at:
// a fixture picture shown by each path in a wide box, its aspect kept.
#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "app/player/MovieBox.h"
#include "app/player/MovieBoxDisplay.h"
#include "tests/app/PictureFixture.h"
#include "tests/app/WidgetShots.h"
#ifdef BRIVANE_UPDATE_SHOTS
#include "tests/update/UpdateDialogShot.h"
#endif
#ifdef BRIVANE_PAGE_SHOTS
#include "tests/app/pages/CdMakerPageShot.h"
#endif

namespace {

bool shoot(bool allowGpu, const QString& path) {
  brivane::FrameBuffer picture;
  if (!brivane::test::decodeFixturePicture(picture, brivane::kStructureProgressive)) return false;
  auto box = brivane::app::createMovieBox(nullptr, allowGpu);
  std::unique_ptr<QWidget> widget(box.widget);
  widget->resize(800, 450);
  widget->show();
  box.display->setDisplayAspect(0.75);
  box.display->show(picture, true);
  QCoreApplication::processEvents();
  if (allowGpu && !box.gpu) {
    std::fprintf(stderr, "no GL context here: the GPU path's picture is not made\n");
    return true;
  }
  const bool saved = widget->grab().toImage().save(path);
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(dir);
  bool ok = shoot(false, dir + "/moviebox-painter.png");
  ok = shoot(true, dir + "/moviebox-gpu.png") && ok;
  ok = brivane::test::shootWidgets(dir) && ok;
#ifdef BRIVANE_UPDATE_SHOTS
  ok = brivane::test::shootUpdateDialog(dir) && ok;
#endif
#ifdef BRIVANE_PAGE_SHOTS
  ok = brivane::test::shootCdMakerPage(dir) && ok;
#endif
  return ok ? 0 : 1;
}
