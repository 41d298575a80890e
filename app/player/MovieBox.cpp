// SPDX-License-Identifier: GPL-2.0-or-later
// Choosing the movie box's path, and full screen.
#include "app/player/MovieBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "app/player/GlMovieBox.h"
#include "app/player/MovieBoxDisplay.h"
#include "app/player/PainterMovieBox.h"

namespace brivane::app {

namespace {

// Renderers that draw on the CPU. Converting and scaling every picture there
// holds the window's thread longer than drawing the engine's RGB picture
// with the painter does.
bool softwareRenderer(const QString& name) {
  // Each name is matched case-insensitively as a part of the GL_RENDERER string, so any renderer
  // string containing "llvmpipe" counts.
  static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                          "gdi generic"};
  for (const char* s : kSoftware)
    if (name.contains(QLatin1String(s), Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

GlRenderer probeGlRenderer() {
  GlRenderer r;
  QOpenGLContext context;
  // Any failure from here on returns the default result, with available still false.
  if (!context.create()) return r;
  QOffscreenSurface surface;
  // The offscreen surface takes the context's own format so makeCurrent can succeed; glGetString
  // needs a current context.
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return r;
  r.available = true;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  // glGetString can return null, which leaves the name empty.
  r.name = name ? name : "";
  // Software OpenGL forced through the application attribute counts too, even when the renderer's
  // name matches no entry.
  r.software = softwareRenderer(QString::fromStdString(r.name)) ||
               QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL);
  context.doneCurrent();
  return r;
}

bool glContextAvailable() { return probeGlRenderer().available; }

namespace {

bool chooseGpu(bool allowGpu) {
  const char* forced = std::getenv(kMovieBoxPathVariable);
  // "painter" or allowGpu false decides before any probe, so no context is made at all.
  if (!allowGpu || (forced && std::strcmp(forced, "painter") == 0)) return false;
  const GlRenderer gl = probeGlRenderer();
  if (!gl.available) return false;
  // "gl" overrides only the software check: where no context can be made, the painter path is
  // still taken.
  if (gl.software && !(forced && std::strcmp(forced, "gl") == 0)) {
    qInfo(
        "movie box: OpenGL renderer \"%s\" draws in software; the painter draws the movie "
        "(%s=gl takes OpenGL all the same)",
        gl.name.c_str(), kMovieBoxPathVariable);
    return false;
  }
  return true;
}

}  // namespace

MovieBox createMovieBox(QWidget* parent, bool allowGpu) {
  MovieBox box;
  // Widget and display share this one slot: the display writes pictures into it, the widget reads
  // them.
  auto slot = std::make_shared<PictureSlot>();
  box.gpu = chooseGpu(allowGpu);
  if (box.gpu)
    box.widget = new GlMovieBox(slot, parent);
  else
    box.widget = new PainterMovieBox(slot, parent);
  // The display converts to RGB32 only on the painter path; on the GPU path it keeps the decoder's
  // planes.
  box.display = std::make_unique<MovieBoxDisplay>(slot, !box.gpu);
  return box;
}

void setMovieBoxFullScreen(QWidget* box, bool fullScreen) {
  if (!box) return;
  if (fullScreen) {
    // The Qt::Window flag turns the child into a top-level window before it is shown full screen.
    box->setWindowFlag(Qt::Window, true);
    box->showFullScreen();
    box->setFocus();
  } else if (box->isWindow() && box->parentWidget()) {
    box->setWindowFlag(Qt::Window, false);
    box->showNormal();
    // Changing the window flags hides the widget, so it has to be shown again.
    box->show();
  }
}

}  // namespace brivane::app
