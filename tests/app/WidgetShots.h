// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures of the program's own controls and of the input modules' windows,
// for the screenshots program.
#pragma once

#include <QString>

namespace brivane::test {

// Writes toolbar, tray menu, customise dialog, player buttons, parser window
// and stream selector pictures into dir. False when one could not be written.
bool shootWidgets(const QString& dir);

}  // namespace brivane::test
