// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icons: our own drawings in the resources, or the desktop
// theme's icon of the same meaning where the freedesktop naming has one.
#pragma once

#include <QIcon>
#include <QString>

namespace brivane::app {

enum class IconId {
  Open,
  OpenMedia,
  Property,
  Options,
  Tools,
  Help,
  WebLinks,
  Begin,
  Play,
  Pause,
  Stop,
  End,
  FullScreen,
  Rip,
  Window,
  Manual,
  HomePage,
  Exit,
  Tray,
  Program,
};

// Resource path of our drawing, e.g. ":/icons/play.svg".
QString iconPath(IconId id);
// The freedesktop icon-theme name of the same meaning, empty when none fits.
QString themeIconName(IconId id);

// The icon to show: the theme's icon when the desktop has one under
// themeIconName() and theme icons are wanted, else ours. Never null.
QIcon icon(IconId id);

// Whether icon() looks in the desktop theme (default true). Screenshots and
// tests turn it off so that they show the same pictures on every desktop.
void setThemeIconsWanted(bool wanted);

}  // namespace brivane::app
