// SPDX-License-Identifier: GPL-2.0-or-later
// The tray icon's pop-up menu: the six entries with their result numbers, and
// the band on its left with the program's name written bottom to top.
#pragma once

#include <QMenu>

namespace brivane::app {

// Results of the tray menu's entries, as the main window dispatches them.
enum TrayResult : int {
  kTrayNone = 0,         // the menu was left without a choice
  kTrayActivate = 1006,  // "Active Window": remove the icon, show the window
  kTrayOpenMedia = 1007,
  kTrayOptions = 2807,
  kTrayManual = 2808,
  kTrayHomePage = 2809,
  kTrayExit = 2802,
};

class TrayMenu : public QMenu {
  Q_OBJECT

 public:
  explicit TrayMenu(QWidget* parent = nullptr);

  // The entry with this result, null for an unknown result.
  QAction* entry(int result) const;
  // Every entry's result in menu order.
  static QList<int> results();

  // Width of the band in pixels.
  int bandWidth() const;

 signals:
  // An entry was chosen.
  void chosen(int result);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brivane::app
