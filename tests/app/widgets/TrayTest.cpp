// SPDX-License-Identifier: GPL-2.0-or-later
// The tray: where minimising goes with and without a tray on the desktop,
// the trip to the tray and back, and the pop-up menu's entries.
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "app/widgets/Icons.h"
#include "app/widgets/TrayController.h"

using namespace brivane::app;

class TrayTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { setThemeIconsWanted(false); }

  void whereMinimisingGoes_data() {
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("minimiseToTray");
    QTest::addColumn<bool>("goesToTray");
    QTest::addColumn<bool>("trayButton");
    QTest::newRow("default preference: ordinary minimise, tray button offered")
        << true << false << false << true;
    QTest::newRow("preference set: minimising goes to the tray") << true << true << true << false;
    QTest::newRow("no tray on the desktop: never hidden there") << false << true << false << false;
    QTest::newRow("no tray, default preference: no tray button")
        << false << false << false << false;
  }
  void whereMinimisingGoes() {
    QFETCH(bool, trayAvailable);
    QFETCH(bool, minimiseToTray);
    QFETCH(bool, goesToTray);
    QFETCH(bool, trayButton);
    QWidget window;
    TrayController tray(&window, trayAvailable);
    tray.setMinimiseToTray(minimiseToTray);
    QCOMPARE(tray.minimiseGoesToTray(), goesToTray);
    QCOMPARE(tray.trayButtonWanted(), trayButton);

    window.show();
    window.showMinimized();
    QCoreApplication::processEvents();
    // Minimised into the tray means hidden with the icon shown; otherwise the
    // window stays where the task bar can find it.
    QCOMPARE(tray.iconShown(), goesToTray);
    QCOMPARE(window.isHidden(), goesToTray);
  }

  void toTheTrayAndBackByDoubleClick() {
    QWidget window;
    TrayController tray(&window, true);
    window.show();
    tray.sendToTray();
    QVERIFY(window.isHidden());
    QVERIFY(tray.iconShown());
    tray.sendToTray();  // already there: nothing changes
    QVERIFY(tray.iconShown());

    tray.activate(QSystemTrayIcon::Trigger);  // a single click does nothing
    QVERIFY(window.isHidden());
    tray.activate(QSystemTrayIcon::DoubleClick);
    QVERIFY(!window.isHidden());
    QVERIFY(!window.isMinimized());
    QVERIFY(!tray.iconShown());
  }

  void withoutATrayTheTrayButtonMinimises() {
    QWidget window;
    TrayController tray(&window, false);
    window.show();
    tray.sendToTray();
    QVERIFY(!window.isHidden());
    QVERIFY(window.isMinimized());
    QVERIFY(!tray.iconShown());
  }

  void menuEntriesReportTheirResults() {
    QWidget window;
    TrayController tray(&window, true);
    window.show();
    tray.sendToTray();
    QSignalSpy chosen(&tray, &TrayController::commandChosen);
    const QList<int> results = TrayMenu::results();
    QCOMPARE(results, (QList<int>{kTrayActivate, kTrayOpenMedia, kTrayOptions, kTrayManual,
                                  kTrayHomePage, kTrayExit}));
    const QStringList texts = {"Active Window", "Open Media",      "Options",
                               "User Manual",   "Brivane Website", "Exit"};
    // Separators between the rows, none before the first or after the last.
    const QList<QAction*> all = tray.menu()->actions();
    QCOMPARE(all.size(), 2 * results.size() - 1);
    for (int i = 0; i < results.size(); ++i) {
      QAction* entry = tray.menu()->entry(results[i]);
      QVERIFY(entry);
      QCOMPARE(all[2 * i], entry);
      if (i > 0) QVERIFY(all[2 * i - 1]->isSeparator());
      QCOMPARE(entry->text(), texts[i]);
      QVERIFY(!entry->icon().isNull());
      entry->trigger();
      QCOMPARE(chosen.count(), i + 1);
      QCOMPARE(chosen.last().at(0).toInt(), results[i]);
    }
    // "Active Window" brought the window back on its own.
    QVERIFY(!window.isHidden());
    QVERIFY(!tray.iconShown());
  }

  void entriesStandRightOfTheBand() {
    QWidget window;
    TrayController tray(&window, true);
    TrayMenu* menu = tray.menu();
    menu->popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(menu->bandWidth() >= 16);
    for (int result : TrayMenu::results())
      QVERIFY(menu->actionGeometry(menu->entry(result)).left() >= menu->bandWidth());
    // The band is painted: its colour, not the menu's, at the bottom left.
    const QImage shot = menu->grab().toImage();
    const QColor band = shot.pixelColor(2, shot.height() - 3);
    const QColor base = menu->palette().color(QPalette::Active, QPalette::Highlight);
    QVERIFY2(std::abs(band.red() - base.red()) < 8 && std::abs(band.green() - base.green()) < 8 &&
                 std::abs(band.blue() - base.blue()) < 8,
             qPrintable(band.name() + " is not near " + base.name()));
    menu->hide();
  }
};

QTEST_MAIN(TrayTest)
#include "TrayTest.moc"
