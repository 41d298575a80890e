// SPDX-License-Identifier: GPL-2.0-or-later
// The painter path of the movie box: the engine's conversion drawn as it
// is, scaled with the display aspect kept and black around it.
#include <QApplication>
#include <QTest>

#include "app/player/IdlePicture.h"
#include "app/player/MovieBox.h"
#include "app/player/MovieBoxDisplay.h"
#include "tests/app/IdlePictureCheck.h"
#include "tests/app/PictureFixture.h"

using brivane::FrameBuffer;
using brivane::app::createMovieBox;
using brivane::app::fitPicture;

class PainterMovieBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // Aspect is the shown height over width. At 4:3 in an 800x450 box the picture is 450/0.75 = 600
  // wide, centred at (800-600)/2 = 100. At 16:9 in a 640x480 box it is 640*0.5625 = 360 high, at
  // (480-360)/2 = 60. The aspect-0 row fills a box of the picture's own size, and an empty box
  // yields a null rectangle.
  void fitsPicturesIntoTheBox_data() {
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("square pixels, same size")
        << QSize(720, 576) << 720 << 576 << 0.0 << QRect(0, 0, 720, 576);
    QTest::newRow("4:3 into a wide box: bars left and right")
        << QSize(800, 450) << 720 << 576 << 0.75 << QRect(100, 0, 600, 450);
    QTest::newRow("16:9 into a 4:3 box: bars above and below")
        << QSize(640, 480) << 720 << 576 << 0.5625 << QRect(0, 60, 640, 360);
    QTest::newRow("empty box") << QSize(0, 0) << 720 << 576 << 0.75 << QRect();
  }
  void fitsPicturesIntoTheBox() {
    QFETCH(QSize, box);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, aspect);
    QFETCH(QRect, expected);
    QCOMPARE(fitPicture(box, width, height, aspect), expected);
  }

  // Without a picture the box shows the icon and what to do; a picture
  // replaces them, and they come back when the display is cleared.
  void idlePictureUntilAPictureComes() {
    FrameBuffer picture;
    QVERIFY(brivane::test::decodeFixturePicture(picture, brivane::kStructureProgressive));
    // With false as the second argument the returned box has no gpu part, as the next test
    // asserts.
    auto box = createMovieBox(nullptr, false);
    // The widget has no parent, so the unique_ptr owns it and deletes it when the test ends.
    std::unique_ptr<QWidget> widget(box.widget);
    // The grab callback lets the helper capture the widget at each stage it checks.
    QVERIFY(brivane::test::idlePictureComesAndGoes(*widget, *box.display, picture,
                                                   [&] { return widget->grab().toImage(); }));
  }

  void drawsTheEnginesConversionPixelForPixel() {
    FrameBuffer picture;
    QVERIFY(brivane::test::decodeFixturePicture(picture, brivane::kStructureProgressive));
    auto box = createMovieBox(nullptr, false);
    QVERIFY(!box.gpu);
    std::unique_ptr<QWidget> widget(box.widget);
    // The widget matches the picture size, so the fit is one to one and no scaling stands between
    // the grab and the engine's conversion.
    widget->resize(picture.width(), picture.height());
    box.display->show(picture, true);
    // Pending paint events run here, before the grab.
    QCoreApplication::processEvents();
    const QImage shown = widget->grab().toImage();
    // Zero means every channel of every pixel matches exactly.
    QCOMPARE(brivane::test::largestDifference(shown, brivane::test::engineConversion(picture)), 0);
  }

  void keepsTheAspectWithBlackAround() {
    FrameBuffer picture;
    QVERIFY(brivane::test::decodeFixturePicture(picture, brivane::kStructureProgressive));
    auto box = createMovieBox(nullptr, false);
    std::unique_ptr<QWidget> widget(box.widget);
    // With aspect 0.75 the 720x576 picture fits this box at x 100 to 699, full height, so x 10 and
    // x 790 fall in the bars.
    widget->resize(800, 450);
    box.display->setDisplayAspect(0.75);
    box.display->show(picture, true);
    QCoreApplication::processEvents();
    const QImage shown = widget->grab().toImage();
    QCOMPARE(shown.pixelColor(10, 225), QColor(Qt::black));   // left bar
    QCOMPARE(shown.pixelColor(790, 225), QColor(Qt::black));  // right bar
    // Either inner point may be dark in the picture itself, so only one of them has to differ from
    // black.
    QVERIFY(shown.pixelColor(400, 225) != QColor(Qt::black) ||
            shown.pixelColor(300, 100) != QColor(Qt::black));

    // Closing the movie takes the picture away; a repaint brings back the
    // idle picture, not the movie's last one.
    box.display->clear();
    // After clear, the repaint paints the idle state before the grab.
    box.display->repaint();
    QCoreApplication::processEvents();
    const QImage closed = widget->grab().toImage();
    QVERIFY(brivane::app::movieBoxShowsIdlePicture(widget.get()));
    // The idle picture is black at this point, which lies inside the area where the movie was
    // drawn.
    QCOMPARE(closed.pixelColor(300, 100), QColor(Qt::black));
  }

  void repaintsTheStoredPictureOnlyWhileIdle() {
    FrameBuffer picture;
    QVERIFY(brivane::test::decodeFixturePicture(picture, brivane::kStructureProgressive));
    auto box = createMovieBox(nullptr, false);
    std::unique_ptr<QWidget> widget(box.widget);
    widget->resize(picture.width(), picture.height());
    // The picture is stored, but while playing a repaint must not draw it and the idle picture
    // stays.
    box.display->store(picture);
    box.display->setPlaying(true);
    box.display->repaint();
    QCoreApplication::processEvents();
    // Grabbing renders the widget, running its paint code before the idle check.
    widget->grab();
    QVERIFY(brivane::app::movieBoxShowsIdlePicture(widget.get()));
    // Once playback stops, the same repaint draws the stored picture exactly as the engine
    // converts it.
    box.display->setPlaying(false);
    box.display->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(brivane::test::largestDifference(widget->grab().toImage(),
                                              brivane::test::engineConversion(picture)),
             0);
  }
};

QTEST_MAIN(PainterMovieBoxTest)
#include "PainterMovieBoxTest.moc"
