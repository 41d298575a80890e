// SPDX-License-Identifier: GPL-2.0-or-later
// Handing pictures from the video thread to a movie box widget.
#include "app/player/MovieBoxDisplay.h"

#include <QCoreApplication>
#include <QWidget>
#include <cmath>

#include "picture/ColourConvert.h"

namespace brivane::app {

MovieBoxDisplay::MovieBoxDisplay(std::shared_ptr<PictureSlot> slot, bool rgb)
    : m_slot(std::move(slot)), m_rgb(rgb) {}

void MovieBoxDisplay::present(const FrameBuffer& frame, bool) {
  if (!m_rgb) {
    {
      std::lock_guard<std::mutex> lock(m_slot->lock);
      m_slot->hasPicture = copyFrame(m_slot->picture, frame);
      m_slot->aspect = displayAspect();
      ++m_slot->serial;
    }
    requestRepaint(m_slot);
    return;
  }
  const FrameBuffer* source = &frame;
  if (frame.format() != kFormatRgb32) {
    // Converted here, on the video thread, so the window's thread only draws.
    if (!m_converted.setFormat(frame.width(), frame.height(), kFormatRgb32) ||
        !convertFrame(m_converted, *source))
      return;
    source = &m_converted;
  }
  // The conversion's rows run bottom-up; the copy turns them over.
  QImage image = QImage(source->data(), source->width(), source->height(), source->width() * 4,
                        QImage::Format_RGB32)
                     .mirrored(false, true);
  {
    std::lock_guard<std::mutex> lock(m_slot->lock);
    m_slot->image.swap(image);
    m_slot->hasPicture = !m_slot->image.isNull();
    m_slot->aspect = displayAspect();
    ++m_slot->serial;
  }
  // The previous picture goes here, off the window's thread, unless the box
  // still shows it.
  image = QImage();
  requestRepaint(m_slot);
}

void MovieBoxDisplay::blank() {
  {
    std::lock_guard<std::mutex> lock(m_slot->lock);
    m_slot->hasPicture = false;
    ++m_slot->serial;
  }
  requestRepaint(m_slot);
}

void requestRepaint(const std::shared_ptr<PictureSlot>& slot) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  std::weak_ptr<PictureSlot> weak = slot;
  QMetaObject::invokeMethod(
      app,
      [weak] {
        if (auto s = weak.lock(); s && s->widget) s->widget->update();
      },
      Qt::QueuedConnection);
}

QRect fitPicture(QSize box, int width, int height, double aspect) {
  if (width <= 0 || height <= 0 || box.isEmpty()) return QRect();
  const double ratio = aspect > 0 ? aspect : static_cast<double>(height) / width;  // h / w shown
  double w = box.width(), h = w * ratio;
  if (h > box.height()) {
    h = box.height();
    w = h / ratio;
  }
  const int iw = std::max(1, static_cast<int>(std::lround(w)));
  const int ih = std::max(1, static_cast<int>(std::lround(h)));
  return QRect((box.width() - iw) / 2, (box.height() - ih) / 2, iw, ih);
}

}  // namespace brivane::app
