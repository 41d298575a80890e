// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's toolbar: the seven command buttons with their icons and
// texts below them, each sending its command number.
#pragma once

#include <QToolBar>

namespace brivane::app {

class MainToolbar : public QToolBar {
  Q_OBJECT
 public:
  explicit MainToolbar(QWidget* parent = nullptr);

  // The button of a command, or null.
  QAction* action(int command) const;

 signals:
  void commandTriggered(int command);
};

}  // namespace brivane::app
