// SPDX-License-Identifier: GPL-2.0-or-later
// The toolbar of the main window.
#include "app/main/MainToolbar.h"

#include <QIcon>
#include <QKeySequence>
#include <QStyle>

#include "app/main/Commands.h"

namespace brivane::app {

namespace {
// One button: the command number it sends, its label with '&' before the Alt letter, and its icon.
struct Button {
  int command;
  const char* text;
  const char* themeIcon;            // freedesktop name ...
  QStyle::StandardPixmap fallback;  // ... or the style's own where the theme lacks it
};
// The buttons appear on the toolbar in this order.
constexpr Button kButtons[] = {
    {kCmdOpenFile, "Open &File", "document-open", QStyle::SP_DialogOpenButton},
    {kCmdOpenMedia, "Open &Media", "media-optical", QStyle::SP_DriveDVDIcon},
    {kCmdProperty, "Proper&ty", "document-properties", QStyle::SP_FileDialogInfoView},
    {kCmdOptions, "&Options", "preferences-system", QStyle::SP_FileDialogDetailedView},
    {kCmdTools, "&Tools", "applications-utilities", QStyle::SP_DirIcon},
    {kCmdHelp, "&Help", "help-contents", QStyle::SP_DialogHelpButton},
    {kCmdWebLinks, "Web &Links", "applications-internet", QStyle::SP_DirLinkIcon},
};
}  // namespace

// The toolbar stays docked, and each button keeps its command number as its data so that action()
// can find it later.
MainToolbar::MainToolbar(QWidget* parent) : QToolBar(parent) {
  setObjectName("mainToolbar");
  setMovable(false);
  setFloatable(false);
  setIconSize(QSize(32, 32));
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (const Button& b : kButtons) {
    // The desktop theme's icon is used where the theme has one; otherwise the style's standard
    // pixmap is used.
    QAction* a = addAction(QIcon::fromTheme(b.themeIcon, style()->standardIcon(b.fallback)),
                           QString::fromUtf8(b.text));
    a->setData(b.command);
    // The buttons show the text without its '&': Alt+letter is set here.
    a->setShortcut(QKeySequence::mnemonic(a->text()));
    // The command is captured by value, so each button's lambda emits its own number.
    const int command = b.command;
    connect(a, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
  }
}

// Searches the toolbar's actions in order and returns the first whose data equals command, so
// action(kCmdHelp) gives the sixth button.
QAction* MainToolbar::action(int command) const {
  for (QAction* a : actions())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

}  // namespace brivane::app
