// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's command numbers: toolbar buttons, menu entries and the
// tray menu's results all end up in MainWindow::runCommand.
#pragma once

namespace brivane::app {

enum Command : int {
  kCmdOpenOutputFolder = 1001,
  kCmdCheckUpdates = 1002,
  kCmdManual = 1003,
  kCmdHomePage = 1004,
  kCmdSupport = 1005,
  kCmdActivateWindow = 1006,
  kCmdTrayOpenMedia = 1007,
  kCmdAbout = 1008,
  kCmdTrayExit = 2802,
  kCmdTrayOptions = 2807,
  kCmdTrayManual = 2808,
  kCmdTrayHomePage = 2809,
  kCmdOpenFile = 16129,
  kCmdOpenMedia = 16130,
  kCmdProperty = 16131,
  kCmdOptions = 16132,
  kCmdTools = 16133,
  kCmdHelp = 16134,
  kCmdWebLinks = 16135,
};

}  // namespace brivane::app
