// SPDX-License-Identifier: GPL-2.0-or-later
// The painter path of the movie box.
#include "app/player/PainterMovieBox.h"

#include <QPainter>

#include "app/player/MovieBox.h"

namespace brivane::app {

PainterMovieBox::PainterMovieBox(std::shared_ptr<PictureSlot> slot, QWidget* parent)
    : QWidget(parent), m_slot(std::move(slot)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_slot->widget = this;
}

PainterMovieBox::~PainterMovieBox() { m_slot->widget = nullptr; }

void PainterMovieBox::paintEvent(QPaintEvent*) {
  {
    std::lock_guard<std::mutex> lock(m_slot->lock);
    if (m_slot->serial != m_serial) {
      m_serial = m_slot->serial;
      m_aspect = m_slot->aspect;
      const FrameBuffer& p = m_slot->picture;
      if (m_slot->hasPicture && p.format() == kFormatRgb32) {
        // The conversion's rows run bottom-up.
        QImage bottomUp(p.data(), p.width(), p.height(), p.width() * 4, QImage::Format_RGB32);
        m_image = bottomUp.mirrored(false, true);
      } else {
        m_image = QImage();
      }
    }
  }
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (m_image.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(fitPicture(size(), m_image.width(), m_image.height(), m_aspect), m_image);
}

void PainterMovieBox::mouseReleaseEvent(QMouseEvent*) {
  if (isFullScreen()) setMovieBoxFullScreen(this, false);
}

}  // namespace brivane::app
