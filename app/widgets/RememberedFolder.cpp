// SPDX-License-Identifier: GPL-2.0-or-later
// File dialogs' remembered folders.
#include "app/widgets/RememberedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace brivane::app {

QString rememberedFolder(const char* key) {
  QString folder = QSettings().value(QString::fromUtf8(key)).toString();
  if (folder.isEmpty()) return {};
  // A folder on a disc or stick that is gone: its parent is the nearest
  // place the user knows.
  folder = QDir::cleanPath(folder);
  while (!QFileInfo(folder).isDir()) {
    const QString parent = QFileInfo(folder).path();
    if (parent == folder || parent == QStringLiteral(".")) return {};
    folder = parent;
  }
  return folder;
}

void rememberFolderOf(const char* key, const QString& chosenFile) {
  if (chosenFile.isEmpty()) return;
  QSettings().setValue(QString::fromUtf8(key), QFileInfo(chosenFile).absolutePath());
}

}  // namespace brivane::app
