// SPDX-License-Identifier: GPL-2.0-or-later
// The program's window with the movie box on the GPU, under a real X
// display: the first picture of a movie in the box against the engine's own
// RGB32 conversion of that picture, scaled the same way.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"
#include "app/player/GlMovieBox.h"
#include "app/player/MovieBox.h"
#include "app/player/MovieBoxDisplay.h"
#include "app/player/PlayerPage.h"
#include "tests/app/PictureFixture.h"
#include "tests/app/PinLoadedLibraries.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

class MainWindowGpuTest : public QObject, brivane::test::WindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!brivane::app::glContextAvailable())
      QSKIP("no OpenGL context can be made on this display (run under xvfb-run with Mesa)");
  }
  void cleanupTestCase() { brivane::test::pinLoadedLibraries(); }
  void init() { setUpWindowFixture("gpu-window"); }
  void cleanup() { tearDownWindowFixture(); }

  void firstPictureMatchesTheEngine() {
    startSession();
    createWindow(false, true);
    QVERIFY(m_window->playerPage()->movieBoxOnGpu());
    showWindow(1000, 760);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->openMovieFile(QString::fromStdString(brivane::test::fixtureDir()) +
                                    "mpeg2-ps.mpg"));
    auto* box = static_cast<brivane::app::GlMovieBox*>(m_window->playerPage()->movieBox());

    brivane::FrameBuffer first;
    QVERIFY(brivane::test::decodeFixturePicture(first, -1, 1));
    const QImage engine = brivane::test::engineConversion(first);
    const double aspect = m_session->engine().display->displayAspect();
    double mean = -1;
    // The picture arrives from the video thread; wait until the box has it.
    QTRY_VERIFY_WITH_TIMEOUT(
        (mean = brivane::test::meanDifferenceInBox(box->grabFramebuffer(), engine, aspect)) >= 0,
        30000);
    QVERIFY(box->ready());
    // Still the first picture once the video thread has carried out all that
    // the open sent it, which it has when it answers a command of its own.
    m_session->player().videoThread()->send(999);
    mean = brivane::test::meanDifferenceInBox(box->grabFramebuffer(), engine, aspect);
    QVERIFY2(mean >= 0 && mean < 4.0, qPrintable(QString("mean difference %1").arg(mean)));
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // Begin and End show the first and the last picture; after full screen
  // and back the box is in its place at its size, and pictures reach it.
  void beginEndAndFullScreen() {
    startSession();
    createWindow(false, true);
    showWindow(1000, 760);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->openMovieFile(QString::fromStdString(brivane::test::fixtureDir()) +
                                    "mpeg2-ps.mpg"));
    brivane::app::PlayerPage* page = m_window->playerPage();
    auto* box = static_cast<brivane::app::GlMovieBox*>(page->movieBox());
    brivane::FrameBuffer picture;
    QVERIFY(brivane::test::decodeFixturePicture(picture, -1, 1));
    const QImage first = brivane::test::engineConversion(picture);
    QVERIFY(brivane::test::decodeFixturePicture(picture, -1, 50));
    const QImage last = brivane::test::engineConversion(picture);
    const double aspect = m_session->engine().display->displayAspect();
    const auto shows = [&](const QImage& engine) {
      const double mean =
          brivane::test::meanDifferenceInBox(box->grabFramebuffer(), engine, aspect);
      return mean >= 0 && mean < 4.0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shows(first), 5000);
    page->endButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(shows(last), 5000);
    page->beginButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(shows(first), 5000);

    const QRect docked = box->geometry();
    page->fullScreenButton()->click();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!page->isFullScreen());
    QCOMPARE(box->parentWidget()->window(), m_window.get());
    QTRY_COMPARE(box->geometry(), docked);
    page->endButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(shows(last), 5000);
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }
};

QTEST_MAIN(MainWindowGpuTest)
#include "MainWindowGpuTest.moc"
