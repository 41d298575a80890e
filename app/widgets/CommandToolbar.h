// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's toolbar: seven command buttons in a customisable order,
// with three label modes.
//
//   auto* bar = new CommandToolbar(mainWindow);
//   bar->setLabelMode(prefs.toolbarLabelMode);
//   bar->restoreOrder(prefs.toolbarLayout);      // damaged text: default order
//   connect(bar, &CommandToolbar::commandTriggered, ...);   // 16129..16135
//   connect(bar, &CommandToolbar::orderChanged, ...);       // store the new text
//
// The buttons' Alt+letter accelerators work while the button is on the bar;
// where two buttons mark the same letter, the first on the bar takes it.
#pragma once

#include <QString>
#include <QToolBar>
#include <array>
#include <vector>

#include "app/widgets/ToolbarOrder.h"

class QAction;
class QShortcut;

namespace brivane::app {

class CommandToolbar : public QToolBar {
  Q_OBJECT

 public:
  enum LabelMode : int {
    kIconsOnly = 0,   // no text rows
    kTextBelow = 1,   // every button as wide as the widest label plus 10 pixels
    kTextBeside = 2,  // buttons sized to their content
  };

  explicit CommandToolbar(QWidget* parent = nullptr);

  // Out-of-range modes are taken as kTextBelow, the program's default.
  void setLabelMode(int mode);
  int labelMode() const { return m_labelMode; }

  // Builds the bar in this order (indexes and kToolbarSeparator); entries
  // that name no button, and a button's second place, are passed over. Does
  // not emit orderChanged.
  void setOrder(const std::vector<int>& order);
  const std::vector<int>& order() const { return m_order; }
  // The current order as it is stored: two digits per entry.
  QString orderText() const;

  // Builds the bar from a stored layout text; an empty or damaged text gives
  // the reset order. True when the text was used as it stands.
  bool restoreOrder(const QString& stored);
  // The reset of the customise dialog: the reset order, then orderChanged.
  void resetOrder();

  // The action of a button (whether or not it is on the bar), null for an
  // unknown command.
  QAction* action(int command) const;
  // The command whose accelerator is Alt+letter: the first button on the bar
  // whose text marks that letter, 0 when none does.
  int commandForAccelerator(QChar letter) const;

  // Opens the customise dialog (modal); each change is applied at once and
  // reported by orderChanged.
  void customise();

 signals:
  void commandTriggered(int command);
  // After the user changed the order (customise dialog or reset): the text
  // to store as the toolbar layout.
  void orderChanged(const QString& orderText);
  void labelModeChanged(int mode);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyUserOrder(const std::vector<int>& order);
  void rebuild();
  void rebuildAccelerators();
  void sizeButtons();

  std::array<QAction*, kToolbarButtonCount> m_actions{};
  std::vector<int> m_order;
  std::vector<QShortcut*> m_accelerators;
  int m_labelMode = kTextBelow;
};

}  // namespace brivane::app
