// SPDX-License-Identifier: GPL-2.0-or-later
// The program's window with the movie box on the GPU, under a real X
// display: the first picture of a movie in the box against the engine's own
// RGB32 conversion of that picture, scaled the same way.
#include <QApplication>
#include <QTest>

#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"
#include "app/player/GlMovieBox.h"
#include "app/player/MovieBox.h"
#include "app/player/MovieBoxDisplay.h"
#include "app/player/PlayerPage.h"
#include "tests/app/PictureFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

class MainWindowGpuTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!brivane::app::glContextAvailable())
      QSKIP("no OpenGL context can be made on this display (run under xvfb-run with Mesa)");
  }

  void firstPictureMatchesTheEngine() {
    const std::string dir = brivane::test::freshTempDir("gpu-window");
    brivane::test::ScopedEnv config("XDG_CONFIG_HOME", dir + "/config");
    brivane::app::GuiMessageSink sink;
    QStringList boxes;
    sink.setShower([&](const brivane::app::GuiMessageSink::Box& b) {
      boxes << b.text;
      return false;
    });
    brivane::app::Session session;
    std::string why;
    QVERIFY2(session.startUp({dir, brivane::test::binDir()}, &why), why.c_str());
    session.player().setSoundOutput(brivane::SoundOutput::Null);
    brivane::app::MainWindow window(session);
    QVERIFY(window.playerPage()->movieBoxOnGpu());
    window.resize(1000, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(
        window.openMovieFile(QString::fromStdString(brivane::test::fixtureDir()) + "mpeg2-ps.mpg"));
    auto* box = static_cast<brivane::app::GlMovieBox*>(window.playerPage()->movieBox());

    brivane::FrameBuffer first;
    QVERIFY(brivane::test::decodeFixturePicture(first, -1, 1));
    const QImage engine = brivane::test::engineConversion(first);
    const double aspect = session.engine().display->displayAspect();
    QImage shown;
    QRect where;
    // The picture arrives from the video thread; wait until the box has it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          shown = box->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
          where = brivane::app::fitPicture(shown.size(), engine.width(), engine.height(), aspect);
          return !where.isEmpty() && qGray(shown.pixel(where.center())) > 0;
        }(),
        5000);
    QVERIFY(box->ready());
    const QImage expected =
        engine.scaled(where.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Both are scaled from the same pixels by different filters: compare
    // the mean difference, which a wrong colour matrix, a swapped plane or a
    // picture upside down raises far above this.
    const QImage got = shown.copy(where);
    double sum = 0;
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) {
        const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
        sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b));
      }
    const double mean = sum / (3.0 * got.width() * got.height());
    QVERIFY2(mean < 4.0, qPrintable(QString("mean difference %1").arg(mean)));
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    window.closeWithoutAsking();
  }
};

QTEST_MAIN(MainWindowGpuTest)
#include "MainWindowGpuTest.moc"
