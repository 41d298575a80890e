// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the user's guide.
#include "app/main/UserGuide.h"

#include <QDir>
#include <QFileInfo>

namespace brivane::app {

QStringList userGuideCandidates(const QString& programDir) {
  const QDir dir(programDir);
  QStringList places{dir.filePath(QStringLiteral("guide/index.html")),
                     dir.filePath(QStringLiteral("../share/doc/brivane/guide/index.html"))};
#ifdef BRIVANE_GUIDE_FROM_PROGRAM
  // The installed program lives in a folder of its own under the library
  // folder, which may itself be two levels deep (lib/x86_64-linux-gnu).
  places << dir.filePath(QStringLiteral(BRIVANE_GUIDE_FROM_PROGRAM "/index.html"));
#endif
  for (QString& p : places) p = QDir::cleanPath(p);
  places.removeDuplicates();
  return places;
}

QString findUserGuide(const QString& programDir) {
  for (const QString& p : userGuideCandidates(programDir))
    if (QFileInfo(p).isFile()) return p;
  return {};
}

}  // namespace brivane::app
