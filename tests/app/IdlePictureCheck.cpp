// SPDX-License-Identifier: GPL-2.0-or-later
// The movie box's idle picture, checked the same way on both paths.
#include "tests/app/IdlePictureCheck.h"

#include <QIcon>
#include <QPixmap>
#include <QTest>

#include "app/player/IdlePicture.h"
#include "tests/app/PictureFixture.h"

namespace brivane::test {

bool idlePictureComesAndGoes(QWidget& box, MovieDisplay& display, const FrameBuffer& picture,
                             const std::function<QImage()>& grab) {
  QPixmap red(256, 256);
  red.fill(Qt::red);
  app::setMovieBoxIdleIcon(&box, QIcon(red));
  box.resize(640, 360);
  box.show();
  if (!QTest::qWaitForWindowExposed(&box)) return false;
  // QTRY_VERIFY returns from the enclosing function on failure and needs a void one, so it runs in
  // a lambda; currentTestFailed then carries the failure out as false.
  [&] { QTRY_VERIFY(app::movieBoxShowsIdlePicture(&box)); }();
  if (QTest::currentTestFailed()) return false;
  // The icon is a third of the box's height (120 pixels), centred above
  // the line.
  QImage idle = grab();
  // At 360 high the icon should be about 120 x 120 (14400 pixels); more than 110 x 110 (12100) red
  // pixels allows for smoothed edges.
  const int iconPixels = countColour(idle, idle.rect(), Qt::red);
  const int textPixels = countColour(idle, QRect(0, 180, 640, 180), QColor(0xD0, 0xD0, 0xD0));
  [&] {
    QVERIFY2(iconPixels > 110 * 110, qPrintable(QString("%1 icon pixels").arg(iconPixels)));
    // No red in the top 60 rows and none in the outer 250 columns on either side keeps the icon
    // within columns 250 to 389.
    QVERIFY2(countColour(idle, QRect(0, 0, 640, 60), Qt::red) == 0 &&
                 countColour(idle, QRect(0, 0, 250, 360), Qt::red) == 0 &&
                 countColour(idle, QRect(390, 0, 250, 360), Qt::red) == 0,
             "the icon is centred");
    QVERIFY2(textPixels > 40, qPrintable(QString("%1 text pixels").arg(textPixels)));
  }();
  if (QTest::currentTestFailed()) return false;

  display.show(picture, true);
  [&] { QTRY_VERIFY(!app::movieBoxShowsIdlePicture(&box)); }();
  if (QTest::currentTestFailed()) return false;
  // Clearing alone is not checked: a repaint follows before the idle picture is awaited.
  display.clear();
  display.repaint();
  [&] { QTRY_VERIFY(app::movieBoxShowsIdlePicture(&box)); }();
  return !QTest::currentTestFailed();
}

}  // namespace brivane::test
