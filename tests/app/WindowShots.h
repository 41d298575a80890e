// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures of the main window at the smallest size it allows and on a large
// screen, without a movie (the idle picture) and with the sample movie, for
// the screenshots program.
#pragma once

#include <QString>

namespace brivane::test {

// Writes window-640x480-idle.png, window-640x480.png and window-1280x1024.png
// into dir, with the sample movie at movie. False when one could not be made.
bool shootMainWindow(const QString& dir, const QString& movie);

}  // namespace brivane::test
