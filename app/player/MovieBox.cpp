// SPDX-License-Identifier: GPL-2.0-or-later
// Choosing the movie box's path, and full screen.
#include "app/player/MovieBox.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWidget>

#include "app/player/GlMovieBox.h"
#include "app/player/MovieBoxDisplay.h"
#include "app/player/PainterMovieBox.h"

namespace brivane::app {

bool glContextAvailable() {
  QOpenGLContext context;
  if (!context.create()) return false;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
  context.doneCurrent();
  return true;
}

MovieBox createMovieBox(QWidget* parent, bool allowGpu) {
  MovieBox box;
  auto slot = std::make_shared<PictureSlot>();
  box.gpu = allowGpu && glContextAvailable();
  if (box.gpu)
    box.widget = new GlMovieBox(slot, parent);
  else
    box.widget = new PainterMovieBox(slot, parent);
  box.display = std::make_unique<MovieBoxDisplay>(slot, !box.gpu);
  return box;
}

void setMovieBoxFullScreen(QWidget* box, bool fullScreen) {
  if (!box) return;
  if (fullScreen) {
    box->setWindowFlag(Qt::Window, true);
    box->showFullScreen();
    box->setFocus();
  } else if (box->isWindow() && box->parentWidget()) {
    box->setWindowFlag(Qt::Window, false);
    box->showNormal();
    box->show();
  }
}

}  // namespace brivane::app
