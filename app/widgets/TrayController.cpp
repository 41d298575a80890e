// SPDX-License-Identifier: GPL-2.0-or-later
// Sending the main window to the tray and back.
#include "app/widgets/TrayController.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/widgets/Icons.h"

namespace brivane::app {

TrayController::TrayController(QWidget* window, bool trayAvailable)
    : QObject(window), m_window(window), m_available(trayAvailable) {
  // The menu has no parent widget: it is a pop-up of its own, and the window
  // it would belong to is hidden while it is shown.
  m_menu = new TrayMenu;
  connect(m_menu, &TrayMenu::chosen, this, [this](int result) {
    if (result == kTrayActivate) restore();
    emit commandChosen(result);
  });
  m_icon = new QSystemTrayIcon(icon(IconId::Program), this);
  m_icon->setContextMenu(m_menu);
  connect(m_icon, &QSystemTrayIcon::activated, this, &TrayController::activate);
  if (window) window->installEventFilter(this);
}

TrayController::~TrayController() {
  m_icon->hide();
  delete m_menu;
}

void TrayController::sendToTray() {
  if (!m_window) return;
  if (!m_available) {
    m_window->showMinimized();
    return;
  }
  if (m_iconShown) return;
  m_icon->show();
  m_iconShown = true;
  m_window->hide();
}

void TrayController::restore() {
  if (m_iconShown) m_icon->hide();
  m_iconShown = false;
  if (!m_window) return;
  m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void TrayController::activate(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      restore();
      break;
    default:
      // The context request needs nothing here: Qt pops the icon's context
      // menu up at the pointer itself.
      break;
  }
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::WindowStateChange &&
      m_window->isMinimized() && minimiseGoesToTray() && !m_iconShown) {
    // Hiding a window inside its own state change confuses some window
    // managers: do it once the change has been handled.
    QTimer::singleShot(0, this, &TrayController::sendToTray);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brivane::app
