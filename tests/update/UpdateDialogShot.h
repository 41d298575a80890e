// SPDX-License-Identifier: GPL-2.0-or-later
// A picture of the update dialog for the screenshots program.
#pragma once

#include <QString>

namespace brivane::test {

// Writes update-dialog.png into dir; false when it could not be written.
bool shootUpdateDialog(const QString& dir);

}  // namespace brivane::test
