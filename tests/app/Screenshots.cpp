// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures of the movie box as a user sees it, for a person to look at:
// a fixture picture shown by each path in a wide box, its aspect kept.
#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "app/player/IdlePicture.h"
#include "app/player/MovieBox.h"
#include "app/player/MovieBoxDisplay.h"
#include "app/widgets/Icons.h"
#include "tests/app/PictureFixture.h"
#include "tests/app/WidgetShots.h"
#ifdef BRIVANE_UPDATE_SHOTS
#include "tests/update/UpdateDialogShot.h"
#endif
#ifdef BRIVANE_PAGE_SHOTS
#include "tests/app/WindowShots.h"
#include "tests/app/pages/CdMakerPageShot.h"
#endif

namespace {

// idle: no picture, so the box shows the program's icon and what to do.
bool shoot(bool allowGpu, const QString& path, bool idle = false) {
  brivane::FrameBuffer picture;
  if (!brivane::test::decodeFixturePicture(picture, brivane::kStructureProgressive)) return false;
  auto box = brivane::app::createMovieBox(nullptr, allowGpu);
  std::unique_ptr<QWidget> widget(box.widget);
  brivane::app::setMovieBoxIdleIcon(widget.get(),
                                    brivane::app::icon(brivane::app::IconId::Program));
  widget->resize(800, 450);
  widget->show();
  if (idle) {
    QCoreApplication::processEvents();
    if (allowGpu && !box.gpu) return true;
    const bool saved = widget->grab().toImage().save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
  }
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
  QCoreApplication::setOrganizationName("Brivane");
  QCoreApplication::setApplicationName("Brivane");
  // The same pictures on every desktop.
  brivane::app::setThemeIconsWanted(false);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(dir);
  bool ok = shoot(false, dir + "/moviebox-painter.png");
  ok = shoot(true, dir + "/moviebox-gpu.png") && ok;
  ok = shoot(false, dir + "/moviebox-idle-painter.png", true) && ok;
  ok = shoot(true, dir + "/moviebox-idle-gpu.png", true) && ok;
  ok = brivane::test::shootWidgets(dir) && ok;
#ifdef BRIVANE_UPDATE_SHOTS
  ok = brivane::test::shootUpdateDialog(dir) && ok;
#endif
#ifdef BRIVANE_PAGE_SHOTS
  ok = brivane::test::shootCdMakerPage(dir) && ok;
  // The sample movie, from the source tree: the program is run from the
  // build folder, which lies in it.
  const QString movie =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("samples/demo.mpg");
  ok = brivane::test::shootMainWindow(dir, movie) && ok;
#endif
  return ok ? 0 : 1;
}
