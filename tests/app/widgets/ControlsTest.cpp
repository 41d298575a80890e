// SPDX-License-Identifier: GPL-2.0-or-later
// Our icons, the icon buttons, the skinned frame and the hyperlink.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "app/widgets/HyperLink.h"
#include "app/widgets/IconButton.h"
#include "app/widgets/Icons.h"
#include "app/widgets/SkinnedFrame.h"
#include "platform/UserMessages.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

using namespace brivane::app;
using brivane::test::RecordingMessageSink;

namespace {

// Pixels of an image that are not fully transparent.
int paintedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
  return n;
}

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { setThemeIconsWanted(false); }

  void everyIconIsDrawn() {
    // A file missing from the resources or a missing SVG reader gives an
    // empty picture, not an error.
    for (int i = 0; i <= int(IconId::Program); ++i) {
      const auto id = IconId(i);
      const QImage image = icon(id).pixmap(32, 32).toImage();
      QVERIFY2(paintedPixels(image) > 32 * 32 / 10, qPrintable(iconPath(id)));
    }
  }

  void iconButtonsDrawTheirEdgesByState() {
    IconButton button(icon(IconId::Play), QStringLiteral("&Play"));
    button.resize(button.sizeHint());
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // The pointer may rest where the window opened.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(&button, &away);
    const QPalette& pal = button.palette();
    const QRgb face = pal.color(QPalette::Button).rgb();
    const QRgb light = pal.color(QPalette::Light).rgb();
    const QRgb shadow = pal.color(QPalette::Shadow).rgb();
    auto topLeft = [&] { return button.grab().toImage().pixel(0, 0); };
    auto bottomRight = [&] {
      const QImage i = button.grab().toImage();
      return i.pixel(i.width() - 1, i.height() - 1);
    };
    // Away from the pointer: flat.
    QCOMPARE(topLeft(), face);
    // Under the pointer: raised, light on the top left, dark on the bottom right.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), button.mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(&button, &enter);
    QVERIFY(button.isHot());
    QCOMPARE(topLeft(), light);
    QCOMPARE(bottomRight(), shadow);
    // Pressed: sunk, the other way round.
    button.setDown(true);
    QCOMPARE(topLeft(), shadow);
    QCOMPARE(bottomRight(), light);
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    QVERIFY(!button.isHot());
    QCOMPARE(topLeft(), face);
  }

  void controlLook_data() {
    QTest::addColumn<int>("look");
    QTest::addColumn<bool>("flatButtons");
    QTest::addColumn<int>("listShadow");
    QTest::newRow("0: flat push buttons") << 0 << true << int(QFrame::Plain);
    QTest::newRow("1: raised buttons, sunk lists") << 1 << false << int(QFrame::Sunken);
    QTest::newRow("-1: nothing changes") << -1 << true << int(QFrame::Plain);
  }
  void controlLook() {
    QFETCH(int, look);
    QFETCH(bool, flatButtons);
    QFETCH(int, listShadow);
    SkinnedFrame frame(nullptr, look);
    auto* button = new QPushButton(QStringLiteral("Rip"), &frame);
    button->setFlat(true);
    auto* list = new QListWidget(&frame);
    list->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    frame.show();  // the look is applied when the frame is first shown
    QCOMPARE(button->isFlat(), flatButtons);
    QCOMPARE(int(list->frameShadow()), listShadow);
  }

  void trayButtonStandsInTheTopRightCorner() {
    SkinnedFrame frame;
    frame.resize(400, 300);
    auto* cover = new QWidget(&frame);  // a page added later covers the frame
    cover->setGeometry(frame.rect());
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.trayButtonShown());
    const QRect r = frame.trayButton()->geometry();
    QVERIFY(r.right() < 400 && r.right() >= 400 - 8);
    QVERIFY(r.top() >= 0 && r.top() < 8);
    QCOMPARE(frame.childAt(r.center()), static_cast<QWidget*>(frame.trayButton()));
    QSignalSpy clicked(&frame, &SkinnedFrame::trayButtonClicked);
    QTest::mouseClick(frame.trayButton(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // Hidden by the owner when minimising goes to the tray anyway.
    frame.setTrayButtonShown(false);
    QVERIFY(!frame.trayButtonShown());
    QVERIFY(!frame.trayButton()->isVisible());
  }

  void hyperlinkOpensThroughTheDesktop() {
    // A stand-in for xdg-open on the PATH records what the desktop was asked
    // to open; the link itself goes through the program's real shell open.
    const std::string dir = brivane::test::freshTempDir("hyperlink");
    const std::string record = dir + "/opened.txt";
    {
      std::ofstream script(dir + "/xdg-open");
      script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record << "'\n";
    }
    QFile::setPermissions(QString::fromStdString(dir + "/xdg-open"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    brivane::test::ScopedEnv path("PATH", dir);
    RecordingMessageSink sink;
    brivane::test::ScopedMessageSink scoped(sink);

    const QString target = QStringLiteral("https://example.invalid/brivane?a=1&b=2");
    HyperLink link(QStringLiteral("Brivane Website"), target);
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    link.show();
    QSignalSpy opened(&link, &HyperLink::opened);
    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    auto recorded = [&] {
      QFile f(QString::fromStdString(record));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_COMPARE(recorded(), target.toUtf8());
    QVERIFY(sink.empty());
  }

  void hyperlinkFailureReachesTheUser() {
    // No xdg-open anywhere: the warning says what could not be opened and why.
    brivane::test::ScopedEnv path("PATH", brivane::test::freshTempDir("no-xdg-open"));
    RecordingMessageSink sink;
    brivane::test::ScopedMessageSink scoped(sink);
    HyperLink link(QStringLiteral("Manual"), QStringLiteral("/nowhere/Manual.html"));
    QVERIFY(!link.openTarget());
    const auto warnings = sink.texts(RecordingMessageSink::Kind::Warning);
    QCOMPARE(warnings.size(), size_t(1));
    QVERIFY2(warnings[0].find("/nowhere/Manual.html") != std::string::npos, warnings[0].c_str());
    QVERIFY2(warnings[0].find("xdg-open") != std::string::npos, warnings[0].c_str());
  }
};

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
