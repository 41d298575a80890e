// SPDX-License-Identifier: GPL-2.0-or-later
// What the movie box shows while no movie is open: the program's icon and a
// line that says what to do. Both display paths draw it with this painter.
#pragma once

#include <QIcon>
#include <QRect>

class QPainter;
class QWidget;

namespace brivane::app {

inline constexpr const char* kIdleText = "Open a movie or drop it here";

// Draws the idle picture centred in box over a black background; the icon
// scales with the box but never beyond 128 pixels, and is left out when the
// box is too small for both it and the line.
void paintIdlePicture(QPainter& painter, const QRect& box, const QIcon& icon);

// The icon a movie box (either path) shows in its idle picture; boxes start
// without one and show the line alone.
void setMovieBoxIdleIcon(QWidget* box, const QIcon& icon);
// Whether the box's last paint showed the idle picture (no movie picture).
bool movieBoxShowsIdlePicture(const QWidget* box);

}  // namespace brivane::app
