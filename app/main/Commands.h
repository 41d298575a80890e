// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's command numbers: toolbar buttons, menu entries and the
// tray menu's results all end up in MainWindow::runCommand.
#pragma once

#include "app/widgets/ToolbarOrder.h"
#include "app/widgets/TrayMenu.h"

namespace brivane::app {

// The toolbar's buttons are ToolbarCommand values (16129..16135), the tray
// menu's entries TrayResult values; these are the rest.
enum Command : int {
  kCmdOpenOutputFolder = 1001,
  kCmdCheckUpdates = 1002,
  kCmdManual = 1003,
  kCmdHomePage = 1004,
  kCmdSupport = 1005,
  kCmdActivateWindow = kTrayActivate,
  kCmdTrayOpenMedia = kTrayOpenMedia,
  kCmdAbout = 1008,
  kCmdTrayExit = kTrayExit,
  kCmdTrayOptions = kTrayOptions,
  kCmdTrayManual = kTrayManual,
  kCmdTrayHomePage = kTrayHomePage,
};

}  // namespace brivane::app
