// SPDX-License-Identifier: GPL-2.0-or-later
// The movie box: the widget the movie is shown in, with the engine display
// that feeds it. The GPU path where a GL context can be made, else the
// painter path.
#pragma once

#include <memory>

#include "playback/MovieDisplay.h"

class QWidget;

namespace brivane::app {

struct MovieBox {
  QWidget* widget = nullptr;              // owned by its parent (or the caller)
  std::unique_ptr<MovieDisplay> display;  // hand to Player::startPlayer
  bool gpu = false;                       // which path was taken
};

// True when an OpenGL context can be made on this display.
bool glContextAvailable();
// Makes the box for parent. allowGpu false forces the painter path.
MovieBox createMovieBox(QWidget* parent, bool allowGpu = true);

// Shows the box over the whole screen, or puts it back into its window. A
// click in a full-screen box puts it back.
void setMovieBoxFullScreen(QWidget* box, bool fullScreen);

}  // namespace brivane::app
