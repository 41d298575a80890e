// SPDX-License-Identifier: GPL-2.0-or-later
// The movie box: the widget the movie is shown in, with the engine display
// that feeds it. The GPU path where a GL context can be made, else the
// painter path.
#pragma once

#include <memory>
#include <string>

#include "playback/MovieDisplay.h"

class QWidget;

namespace brivane::app {

struct MovieBox {
  QWidget* widget = nullptr;              // owned by its parent (or the caller)
  std::unique_ptr<MovieDisplay> display;  // hand to Player::startPlayer
  bool gpu = false;                       // which path was taken
};

// What OpenGL offers on this display.
struct GlRenderer {
  bool available = false;  // a context can be made and made current
  bool software = false;   // it draws on the CPU (llvmpipe, softpipe, swrast)
  std::string name;        // GL_RENDERER, for the log
};
GlRenderer probeGlRenderer();
// True when an OpenGL context can be made on this display.
bool glContextAvailable();

// The environment variable that overrides the choice of path: "gl" takes
// the GPU path wherever a context can be made, even a software one;
// "painter" never takes it.
inline constexpr const char* kMovieBoxPathVariable = "BRIVANE_MOVIE_BOX";

// Makes the box for parent: the GPU path where a hardware GL context can be
// made, else the painter path. allowGpu false forces the painter path.
MovieBox createMovieBox(QWidget* parent, bool allowGpu = true);

// Shows the box over the whole screen, or puts it back into its window. A
// click in a full-screen box puts it back.
void setMovieBoxFullScreen(QWidget* box, bool fullScreen);

}  // namespace brivane::app
