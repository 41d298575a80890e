// SPDX-License-Identifier: GPL-2.0-or-later
// The painter path of the movie box.
#include "app/player/PainterMovieBox.h"

#include <QPainter>

#include "app/player/IdlePicture.h"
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
    // Never wait for the video thread here: while it hands a picture over,
    // the last one is drawn again, and the hand-over asks for another paint.
    std::unique_lock<std::mutex> lock(m_slot->lock, std::try_to_lock);
    if (lock.owns_lock() && m_slot->serial != m_serial) {
      m_serial = m_slot->serial;
      m_aspect = m_slot->aspect;
      // Shares the display's image: no copy on this thread.
      m_image = m_slot->hasPicture ? m_slot->image : QImage();
    }
  }
  QPainter painter(this);
  m_idleShown = m_image.isNull();
  if (m_idleShown) {
    paintIdlePicture(painter, rect(), m_idleIcon);
    return;
  }
  painter.fillRect(rect(), Qt::black);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(fitPicture(size(), m_image.width(), m_image.height(), m_aspect), m_image);
}

void PainterMovieBox::mouseReleaseEvent(QMouseEvent*) {
  if (isFullScreen()) setMovieBoxFullScreen(this, false);
}

}  // namespace brivane::app
