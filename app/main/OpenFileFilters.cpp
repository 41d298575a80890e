// SPDX-License-Identifier: GPL-2.0-or-later
// The Open File dialog's filters.
#include "app/main/OpenFileFilters.h"

#include <QFileInfo>

namespace brivane::app {

const QList<OpenFileFilter>& openFileFilters() {
  static const QList<OpenFileFilter> filters = {
      {QStringLiteral("All Formats(*.ifo;*.vob;*.iso;*.dat;*.cue;*.avi;*.mpeg;*.mpg;*.m2p)"),
       {"ifo", "vob", "iso", "dat", "cue", "mpeg", "mpg", "m2p"}},
      {QStringLiteral("DVD Stream File(*.ifo;*.vob;*.iso)"), {"ifo", "vob", "iso"}},
      {QStringLiteral("VCD/SVCD Stream File(*.dat;*.cue;*.mpeg)"), {"dat", "cue", "mpeg"}},
  };
  return filters;
}

namespace {
QString anyCase(const QString& suffix) {
  QString pattern = QStringLiteral("*.");
  for (QChar c : suffix) {
    if (c.isLetter())
      pattern += QStringLiteral("[%1%2]").arg(c.toLower()).arg(c.toUpper());
    else
      pattern += c;
  }
  return pattern;
}
}  // namespace

QStringList openFileNameFilters() {
  // The dialog reads the patterns from the last parentheses and hides them
  // (HideNameFilterDetails), so the label stays as the user knows it.
  QStringList out;
  for (const OpenFileFilter& f : openFileFilters()) {
    QStringList patterns;
    for (const QString& s : f.suffixes) patterns << anyCase(s);
    out << f.label + " (" + patterns.join(' ') + ")";
  }
  return out;
}

bool matchesOpenFileFilter(const QString& name, int index) {
  const auto& filters = openFileFilters();
  if (index < 0 || index >= filters.size()) return false;
  return filters[index].suffixes.contains(QFileInfo(name).suffix().toLower());
}

}  // namespace brivane::app
