// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's tray icon: when the window goes to the tray, how it comes
// back, and the pop-up menu.
//
//   auto* tray = new TrayController(mainWindow);   // a child of the window
//   tray->setMinimiseToTray(prefs.minimiseToTray);
//   frame->setTrayButtonShown(tray->trayButtonWanted());
//   connect(frame, &SkinnedFrame::trayButtonClicked, tray, &TrayController::sendToTray);
//   connect(tray, &TrayController::commandChosen, ...);  // TrayResult values
//
// Where the desktop has no tray (QSystemTrayIcon::isSystemTrayAvailable()
// false) nothing ever goes there: minimising is ordinary, and sendToTray()
// minimises the window instead of hiding it where it could not be found.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include "app/widgets/TrayMenu.h"

namespace brivane::app {

class TrayController : public QObject {
  Q_OBJECT

 public:
  // Watches window's minimising; trayAvailable is what the desktop offers
  // (a test may say either).
  explicit TrayController(QWidget* window,
                          bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable());
  ~TrayController() override;

  bool trayAvailable() const { return m_available; }

  // The minimise-to-tray preference (default off).
  void setMinimiseToTray(bool on) { m_minimiseToTray = on; }
  bool minimiseToTray() const { return m_minimiseToTray; }

  // True when minimising the window hides it and shows the tray icon.
  bool minimiseGoesToTray() const { return m_minimiseToTray && m_available; }
  // True when the window should offer its own tray button: a tray exists
  // and minimising does not already go there.
  bool trayButtonWanted() const { return m_available && !m_minimiseToTray; }

  // Hides the window and shows the icon; does nothing while the icon is
  // shown. Without a tray, minimises the window instead.
  void sendToTray();
  // Removes the icon and shows the window in front.
  void restore();
  bool iconShown() const { return m_iconShown; }

  TrayMenu* menu() const { return m_menu; }
  // The tray icon's activations: a double click restores the window; a
  // single or middle click does nothing; the context request opens the menu.
  void activate(QSystemTrayIcon::ActivationReason reason);

 signals:
  // A tray menu entry was chosen. kTrayActivate has restored the window
  // already; the others are the main window's to carry out.
  void commandChosen(int result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_window;
  QSystemTrayIcon* m_icon = nullptr;
  TrayMenu* m_menu = nullptr;
  bool m_available;
  bool m_minimiseToTray = false;
  bool m_iconShown = false;
};

}  // namespace brivane::app
