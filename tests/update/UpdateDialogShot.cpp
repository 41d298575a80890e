// SPDX-License-Identifier: GPL-2.0-or-later
// A picture of the update dialog for the screenshots program. Nothing is
// fetched: the dialog is shown as it opens.
#include "tests/update/UpdateDialogShot.h"

#include <QCoreApplication>
#include <cstdio>

#include "update/UpdateDialog.h"

namespace brivane::test {

bool shootUpdateDialog(const QString& dir) {
  const auto url = update::checkUpdateUrl("https://updates.example.invalid/update.ini");
  update::UpdateDialog dialog("Brivane", "2.1", *url, "/nonexistent");
  dialog.show();
  QCoreApplication::processEvents();
  const QString path = dir + "/update-dialog.png";
  const bool saved = dialog.grab().toImage().save(path);
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace brivane::test
