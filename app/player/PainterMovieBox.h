// SPDX-License-Identifier: GPL-2.0-or-later
// The movie box drawn with QPainter from the engine's RGB32 conversion: the
// path used where no GL context can be made.
#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>
#include <memory>

#include "app/player/MovieBoxDisplay.h"

namespace brivane::app {

class PainterMovieBox : public QWidget {
  Q_OBJECT
 public:
  PainterMovieBox(std::shared_ptr<PictureSlot> slot, QWidget* parent = nullptr);
  ~PainterMovieBox() override;

  void setIdleIcon(const QIcon& icon) {
    m_idleIcon = icon;
    update();
  }
  bool showsIdlePicture() const { return m_idleShown; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<PictureSlot> m_slot;
  QImage m_image;  // the slot's picture, top-down
  uint64_t m_serial = ~uint64_t{0};
  double m_aspect = 0;
  QIcon m_idleIcon;
  bool m_idleShown = false;
};

}  // namespace brivane::app
