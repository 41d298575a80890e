// SPDX-License-Identifier: GPL-2.0-or-later
// The command toolbar: its stored order (two digits per button) read back as
// written, damaged texts falling back to the reset order, the customise
// dialog's edits reaching the bar, label modes and accelerators.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/widgets/CommandToolbar.h"
#include "app/widgets/CustomiseToolbarDialog.h"
#include "app/widgets/Icons.h"
#include "app/widgets/ToolbarOrder.h"
#include "tests/app/AltKeys.h"

using namespace brivane::app;

namespace {

// The bar's entries as an order: button indexes and separators.
std::vector<int> shownOrder(const CommandToolbar& bar) {
  std::vector<int> order;
  for (QAction* a : bar.actions())
    order.push_back(a->isSeparator() ? kToolbarSeparator
                                     : a->data().toInt() - kToolbarFirstCommand);
  return order;
}

}  // namespace

class ToolbarTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { setThemeIconsWanted(false); }

  void storedTextsGiveTheirOrder_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("built");
    QTest::addColumn<bool>("usedAsStored");
    const QString reset = QStringLiteral("0099010203040506");
    QTest::newRow("four buttons and a separator, as the user left them") << "0001020399"
                                                                         << "0001020399" << true;
    QTest::newRow("every button, reversed, separators between") << "06059904030299010099"
                                                                << "06059904030299010099" << true;
    QTest::newRow("never customised: the reset order") << "" << reset << false;
    QTest::newRow("odd length") << "000" << reset << false;
    QTest::newRow("not digits") << "00a1" << reset << false;
    QTest::newRow("an index with no button (the reset text's 07)") << "0007" << reset << false;
    QTest::newRow("a button twice") << "000100" << reset << false;
    QTest::newRow("negative-looking text") << "-1" << reset << false;
    QTest::newRow("separators only: nothing to press") << "9999" << reset << false;
  }
  void storedTextsGiveTheirOrder() {
    QFETCH(QString, stored);
    QFETCH(QString, built);
    QFETCH(bool, usedAsStored);
    CommandToolbar bar;
    QCOMPARE(bar.restoreOrder(stored), usedAsStored);
    QCOMPARE(bar.orderText(), built);
    // What the bar shows is what it would store.
    QCOMPARE(QString::fromStdString(encodeToolbarOrder(shownOrder(bar))), built);
  }

  void resetPassesOverIndexesWithoutButtons() {
    // "0099010203040506070899091011": 07, 08, 09, 10, 11 name no button, and
    // the separator among them would end the bar.
    QCOMPARE(resetToolbarOrder(), (std::vector<int>{0, 99, 1, 2, 3, 4, 5, 6}));
  }

  void customiseDialogEditsReachTheBarAndTheStore() {
    CommandToolbar bar;
    bar.restoreOrder(QStringLiteral("0001020399"));
    QSignalSpy stored(&bar, &CommandToolbar::orderChanged);
    QStringList seen;  // the bar's order after each edit
    bool answered = false;
    QTimer::singleShot(0, &bar, [&] {
      auto* dialog = qobject_cast<CustomiseToolbarDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      answered = true;
      auto* current = dialog->findChild<QListWidget*>(QStringLiteral("currentButtons"));
      auto* available = dialog->findChild<QListWidget*>(QStringLiteral("availableButtons"));
      // Available: the separator, then the three buttons not on the bar.
      QCOMPARE(available->count(), 4);
      current->setCurrentRow(1);  // Open Media down, below Property
      dialog->moveSelected(1);
      seen << bar.orderText();
      current->setCurrentRow(4);  // the separator goes
      dialog->removeSelected();
      seen << bar.orderText();
      available->setCurrentRow(available->count() - 1);  // Web Links, at the end
      current->setCurrentRow(-1);
      dialog->addSelected();
      seen << bar.orderText();
      dialog->reset();
      seen << bar.orderText();
      dialog->accept();
    });
    bar.customise();
    QVERIFY(answered);
    const QStringList expected = {"0002010399", "00020103", "0002010306", "0099010203040506"};
    QCOMPARE(seen, expected);
    QCOMPARE(stored.count(), 4);
    for (int i = 0; i < stored.count(); ++i) QCOMPARE(stored.at(i).at(0).toString(), expected[i]);
  }

  void aButtonStandsOnceOnTheBar() {
    CommandToolbar bar;
    bar.setOrder({0, 99, 0, 1, 12});
    QCOMPARE(bar.orderText(), QStringLiteral("009901"));
    QCOMPARE(QString::fromStdString(encodeToolbarOrder(shownOrder(bar))), bar.orderText());
  }

  void customiseDialogKeepsItsKeysAndTabOrder() {
    // Tab runs through both lists before the buttons between them, as the
    // dialog has always done; each Alt key reaches one control.
    CustomiseToolbarDialog dialog({0, 99, 1});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const brivane::test::AltKeys keys = brivane::test::altKeysOf(&dialog);
    QCOMPARE(keys.clashes() + keys.literalAmpersands, QStringList());
    QStringList chain;
    auto* first = dialog.findChild<QListWidget*>(QStringLiteral("availableButtons"));
    QWidget* w = first;
    do {
      if (w->focusPolicy() & Qt::TabFocus) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        chain << (button ? button->text() : w->objectName());
      }
      w = w->nextInFocusChain();
    } while (w != first);
    QCOMPARE(chain, (QStringList{"availableButtons", "currentButtons", "&Add ->", "<- &Remove",
                                 "Move &Up", "Move &Down", "R&eset", "Close"}));
  }

  void theLastButtonCannotBeRemoved() {
    // An empty bar would be stored as "", which reads back as the reset order.
    CustomiseToolbarDialog dialog({99, 3});
    auto* current = dialog.findChild<QListWidget*>(QStringLiteral("currentButtons"));
    current->setCurrentRow(1);
    dialog.removeSelected();
    QCOMPARE(dialog.order(), (std::vector<int>{99, 3}));
    current->setCurrentRow(0);
    dialog.removeSelected();
    QCOMPARE(dialog.order(), (std::vector<int>{3}));
  }

  void labelModes() {
    QMainWindow window;
    auto* bar = new CommandToolbar(&window);
    window.addToolBar(bar);
    window.resize(1000, 400);
    window.show();
    bar->setLabelMode(CommandToolbar::kIconsOnly);
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    bar->setLabelMode(CommandToolbar::kTextBeside);
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    bar->setLabelMode(7);  // a damaged preference: text below, the default
    QCOMPARE(bar->labelMode(), int(CommandToolbar::kTextBelow));
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCoreApplication::processEvents();

    // Text below: every button as wide as the widest label plus 10 pixels.
    int widest = 0;
    for (int i = 0; i < kToolbarButtonCount; ++i)
      widest = std::max(widest, bar->fontMetrics().horizontalAdvance(
                                    bar->action(kToolbarFirstCommand + i)->iconText()));
    QSet<int> widths;
    for (int i = 0; i < kToolbarButtonCount; ++i) {
      QWidget* button = bar->widgetForAction(bar->action(kToolbarFirstCommand + i));
      QVERIFY(button);
      widths.insert(button->width());
      QVERIFY2(button->width() >= widest + 10, qPrintable(button->objectName()));
    }
    QCOMPARE(widths.size(), 1);
  }

  void acceleratorsFollowTheButtonsOnTheBar() {
    QMainWindow window;
    auto* bar = new CommandToolbar(&window);
    window.addToolBar(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->commandForAccelerator(QLatin1Char('m')), int(kCmdOpenMedia));
    QCOMPARE(bar->commandForAccelerator(QLatin1Char('x')), 0);
    // "Proper&ty" and "&Tools" both mark T: the first on the bar takes it.
    QCOMPARE(bar->commandForAccelerator(QLatin1Char('t')), int(kCmdProperty));

    QSignalSpy commands(bar, &CommandToolbar::commandTriggered);
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(0).toInt(), int(kCmdWebLinks));
    QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
    QCOMPARE(commands.count(), 2);
    QCOMPARE(commands.at(1).at(0).toInt(), int(kCmdProperty));

    // Tools moved before Property takes T; Web Links customised away takes
    // its accelerator with it.
    bar->setOrder({0, 4, 2});
    QCOMPARE(bar->commandForAccelerator(QLatin1Char('l')), 0);
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(commands.count(), 2);
    QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
    QCOMPARE(commands.count(), 3);
    QCOMPARE(commands.at(2).at(0).toInt(), int(kCmdTools));
  }
};

QTEST_MAIN(ToolbarTest)
#include "ToolbarTest.moc"
