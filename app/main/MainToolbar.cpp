// SPDX-License-Identifier: GPL-2.0-or-later
// The toolbar of the main window.
#include "app/main/MainToolbar.h"

#include <QIcon>
#include <QKeySequence>

#include "app/main/Commands.h"

namespace brivane::app {

namespace {
struct Button {
  int command;
  const char* text;
  const char* themeIcon;  // freedesktop name; the program's own icon when the theme lacks it
};
constexpr Button kButtons[] = {
    {kCmdOpenFile, "Open &File", "document-open"},
    {kCmdOpenMedia, "Open &Media", "media-optical"},
    {kCmdProperty, "Proper&ty", "document-properties"},
    {kCmdOptions, "&Options", "preferences-system"},
    {kCmdTools, "&Tools", "applications-utilities"},
    {kCmdHelp, "&Help", "help-contents"},
    {kCmdWebLinks, "Web &Links", "applications-internet"},
};
}  // namespace

MainToolbar::MainToolbar(QWidget* parent) : QToolBar(parent) {
  setObjectName("mainToolbar");
  setMovable(false);
  setFloatable(false);
  setIconSize(QSize(32, 32));
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  const QIcon fallback(QStringLiteral(":/brivane/brivane.svg"));
  for (const Button& b : kButtons) {
    QAction* a = addAction(QIcon::fromTheme(b.themeIcon, fallback), QString::fromUtf8(b.text));
    a->setData(b.command);
    // The buttons show the text without its '&': Alt+letter is set here.
    a->setShortcut(QKeySequence::mnemonic(a->text()));
    const int command = b.command;
    connect(a, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
  }
}

QAction* MainToolbar::action(int command) const {
  for (QAction* a : actions())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

}  // namespace brivane::app
