// SPDX-License-Identifier: GPL-2.0-or-later
// The movie box on the GPU: the picture's Y, Cb and Cr planes are uploaded
// as textures, converted to RGB in a shader with the engine's own arithmetic,
// and the result is scaled into the box with its display aspect kept.
#pragma once

#include <QIcon>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <memory>

#include "app/player/MovieBoxDisplay.h"

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace brivane::app {

class GlMovieBox : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT
 public:
  GlMovieBox(std::shared_ptr<PictureSlot> slot, QWidget* parent = nullptr);
  ~GlMovieBox() override;

  // False when the shaders could not be built (then the box stays black);
  // valid after the first paint.
  bool ready() const { return m_ready; }

  void setIdleIcon(const QIcon& icon) {
    m_idleIcon = icon;
    m_idleSize = QSize();  // drawn again with the new icon
    update();
  }
  bool showsIdlePicture() const { return m_idleShown; }

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void upload(const FrameBuffer& picture);
  void convert();
  void release();
  void drawIdlePicture(int boxWidth, int boxHeight);

  std::shared_ptr<PictureSlot> m_slot;
  uint64_t m_serial = ~uint64_t{0};
  bool m_hasPicture = false;
  bool m_ready = false;
  int m_width = 0, m_height = 0;
  bool m_progressive = true;
  double m_aspect = 0;
  QIcon m_idleIcon;
  bool m_idleShown = false;
  unsigned m_idleTexture = 0;
  QSize m_idleSize;                  // of the idle picture in the texture, device pixels
  unsigned m_planes[3] = {0, 0, 0};  // Y, Cb, Cr
  std::unique_ptr<QOpenGLShaderProgram> m_convert;
  std::unique_ptr<QOpenGLShaderProgram> m_blit;
  std::unique_ptr<QOpenGLFramebufferObject> m_rgb;  // the converted picture, its own size
};

}  // namespace brivane::app
