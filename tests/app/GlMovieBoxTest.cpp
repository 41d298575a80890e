// SPDX-License-Identifier: GPL-2.0-or-later
// The GPU path of the movie box against the engine's RGB32 conversion.
#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <optional>
#include <string>

#include "app/player/GlMovieBox.h"
#include "app/player/MovieBox.h"
#include "tests/app/IdlePictureCheck.h"
#include "tests/app/PictureFixture.h"
#include "tests/app/PinLoadedLibraries.h"
#include "tests/support/ScopedEnv.h"

using brivane::FrameBuffer;

class GlMovieBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // A skip in initTestCase skips every test of the class, so a display without OpenGL runs none of
  // them.
  void initTestCase() {
    if (!brivane::app::glContextAvailable())
      QSKIP("no OpenGL context can be made on this display (run under xvfb-run with Mesa)");
  }
  void cleanupTestCase() { brivane::test::pinLoadedLibraries(); }

  // A software renderer stalls the window's thread converting and scaling
  // every picture; the painter draws the engine's own conversion instead.
  void softwareRendererGetsThePainter_data() {
    QTest::addColumn<QString>("forced");  // the variable's value; "-": unset
    QTest::addColumn<bool>("gpuOnSoftware");
    QTest::addColumn<bool>("gpuOnHardware");
    QTest::newRow("unset: GPU only on hardware") << "-" << false << true;
    QTest::newRow("gl: GPU even on a software renderer") << "gl" << true << true;
    QTest::newRow("painter: never the GPU") << "painter" << false << false;
    QTest::newRow("anything else: as unset") << "vulkan" << false << true;
  }
  void softwareRendererGetsThePainter() {
    QFETCH(QString, forced);
    QFETCH(bool, gpuOnSoftware);
    QFETCH(bool, gpuOnHardware);
    brivane::test::ScopedEnv env(
        brivane::app::kMovieBoxPathVariable,
        forced == "-" ? std::nullopt : std::optional<std::string>(forced.toStdString()));
    const brivane::app::GlRenderer gl = brivane::app::probeGlRenderer();
    QVERIFY2(!gl.name.empty(), "the renderer has a name");
    // Only one of the two expectation columns applies on a given machine: the probed renderer
    // picks which one.
    const bool expected = gl.software ? gpuOnSoftware : gpuOnHardware;
    // The program's info message is expected only when it falls back to the painter on its own.
    // QTest fails the test if an ignored message never comes, so the message is silenced and also
    // required.
    if (gl.software && !expected && forced != "painter")
      QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^movie box: .* draws in software"));
    auto box = brivane::app::createMovieBox(nullptr, true);
    // createMovieBox is given no parent, so the test takes ownership of the widget.
    std::unique_ptr<QWidget> widget(box.widget);
    QCOMPARE(box.gpu, expected);
    // gpu must match the widget's class: the tests below static_cast the widget to GlMovieBox
    // because box.gpu is true.
    QCOMPARE(box.gpu, widget->inherits("brivane::app::GlMovieBox"));
    // Asked not to, the program never takes the GPU path.
    auto painter = brivane::app::createMovieBox(nullptr, false);
    std::unique_ptr<QWidget> painterWidget(painter.widget);
    QVERIFY(!painter.gpu);
  }

  // Under xvfb-run with LIBGL_ALWAYS_SOFTWARE the renderer is Mesa's
  // llvmpipe: the program must see that it draws in software.
  void llvmpipeIsSoftware() {
    const brivane::app::GlRenderer gl = brivane::app::probeGlRenderer();
    // On any renderer other than the one LIBGL_ALWAYS_SOFTWARE asks for, there is nothing this
    // test can check.
    if (!qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE"))
      QSKIP("not asked for Mesa's software renderer");
    QVERIFY2(gl.software, gl.name.c_str());
  }

  void convertsLikeTheEngine_data() {
    QTest::addColumn<int>("structure");
    QTest::newRow("progressive: chroma rows 3:1") << int(brivane::kStructureProgressive);
    QTest::newRow("interlaced: chroma within each field") << 1;
  }
  void convertsLikeTheEngine() {
    QFETCH(int, structure);
    FrameBuffer picture;
    QVERIFY(brivane::test::decodeFixturePicture(picture, structure));
    auto box = brivane::app::createMovieBox(nullptr, true);
    QVERIFY(box.gpu);
    std::unique_ptr<QWidget> widget(box.widget);
    // The box is sized to the picture so nothing is scaled; that is what allows the exact match
    // below.
    widget->resize(picture.width(), picture.height());
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    box.display->show(picture, true);
    QCoreApplication::processEvents();
    auto* gl = static_cast<brivane::app::GlMovieBox*>(widget.get());
    const QImage shown = gl->grabFramebuffer();
    // ready is checked after the grab, once the box has drawn a picture.
    QVERIFY2(gl->ready(), "the shaders were built");
    QPoint where;
    // worst must be 0: every pixel the GPU path draws equals the engine's RGB32 conversion.
    const int worst =
        brivane::test::largestDifference(shown, brivane::test::engineConversion(picture), &where);
    QVERIFY2(
        worst == 0,
        qPrintable(QString("differs by %1 at %2,%3").arg(worst).arg(where.x()).arg(where.y())));
  }

  void idlePictureUntilAPictureComes() {
    FrameBuffer picture;
    QVERIFY(brivane::test::decodeFixturePicture(picture, brivane::kStructureProgressive));
    auto box = brivane::app::createMovieBox(nullptr, true);
    QVERIFY(box.gpu);
    std::unique_ptr<QWidget> widget(box.widget);
    auto* gl = static_cast<brivane::app::GlMovieBox*>(widget.get());
    // The grab is passed in so that the shared check reads the GL framebuffer instead of a widget
    // grab.
    QVERIFY(brivane::test::idlePictureComesAndGoes(*widget, *box.display, picture,
                                                   [gl] { return gl->grabFramebuffer(); }));
  }

  void scalesIntoTheBoxWithBlackAround() {
    FrameBuffer picture;
    QVERIFY(brivane::test::decodeFixturePicture(picture, brivane::kStructureProgressive));
    auto box = brivane::app::createMovieBox(nullptr, true);
    std::unique_ptr<QWidget> widget(box.widget);
    // The 800 x 450 box is 16:9; with aspect 0.75 the test expects black bars left and right, so
    // pixels 10 and 790 on the middle row (225) must be black.
    widget->resize(800, 450);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    box.display->setDisplayAspect(0.75);
    box.display->show(picture, true);
    QCoreApplication::processEvents();
    const QImage shown = static_cast<brivane::app::GlMovieBox*>(widget.get())->grabFramebuffer();
    QCOMPARE(shown.size(), QSize(800, 450));
    QCOMPARE(shown.pixelColor(10, 225), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(790, 225), QColor(Qt::black));
  }
};

QTEST_MAIN(GlMovieBoxTest)
#include "GlMovieBoxTest.moc"
