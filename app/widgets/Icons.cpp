// SPDX-License-Identifier: GPL-2.0-or-later
// Icon lookup: theme first where a name fits, our drawing as the fallback.
#include "app/widgets/Icons.h"

#include <array>

namespace brivane::app {

namespace {

// One row of the lookup table. It gives the resource file that draws the icon and the theme name,
// if any, that stands for it.
struct IconEntry {
  IconId id;
  const char* file;
  const char* themeName;  // "" when the desktop icon names have nothing that fits
};

constexpr std::array kIcons = {
    IconEntry{IconId::Open, "open.svg", "document-open"},
    IconEntry{IconId::OpenMedia, "open-media.svg", "media-optical"},
    IconEntry{IconId::Property, "property.svg", "document-properties"},
    IconEntry{IconId::Options, "options.svg", "preferences-system"},
    IconEntry{IconId::Tools, "tools.svg", ""},
    IconEntry{IconId::Help, "help.svg", "help-browser"},
    IconEntry{IconId::WebLinks, "weblinks.svg", "internet-web-browser"},
    IconEntry{IconId::Begin, "begin.svg", "media-skip-backward"},
    IconEntry{IconId::Play, "play.svg", "media-playback-start"},
    IconEntry{IconId::Pause, "pause.svg", "media-playback-pause"},
    IconEntry{IconId::Stop, "stop.svg", "media-playback-stop"},
    IconEntry{IconId::End, "end.svg", "media-skip-forward"},
    IconEntry{IconId::FullScreen, "fullscreen.svg", "view-fullscreen"},
    IconEntry{IconId::Rip, "rip.svg", ""},
    IconEntry{IconId::Window, "window.svg", ""},
    IconEntry{IconId::Manual, "manual.svg", "help-contents"},
    IconEntry{IconId::HomePage, "homepage.svg", "go-home"},
    IconEntry{IconId::Exit, "exit.svg", "application-exit"},
    IconEntry{IconId::Tray, "tray.svg", ""},
    IconEntry{IconId::Program, "brivane.svg", ""},
};

// icon() reads this on every call, so turning it off changes icons made afterwards, not ones
// already handed out.
bool g_themeWanted = true;

// Linear search of the table; an id not in it falls back to the last row, the program's own icon.
const IconEntry& entry(IconId id) {
  for (const auto& e : kIcons)
    if (e.id == id) return e;
  return kIcons.back();
}

}  // namespace

QString iconPath(IconId id) { return QStringLiteral(":/icons/") + QLatin1String(entry(id).file); }

QString themeIconName(IconId id) { return QLatin1String(entry(id).themeName); }

QIcon icon(IconId id) {
  QIcon ours(iconPath(id));
  const QString name = themeIconName(id);
  // An empty theme name, or theme icons turned off, gives our drawing. Otherwise QIcon::fromTheme
  // falls back to ours when the theme has no icon of that name.
  if (!g_themeWanted || name.isEmpty()) return ours;
  return QIcon::fromTheme(name, ours);
}

void setThemeIconsWanted(bool wanted) { g_themeWanted = wanted; }

}  // namespace brivane::app
