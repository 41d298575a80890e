// SPDX-License-Identifier: GPL-2.0-or-later
// The movie box's idle picture.
#include "app/player/IdlePicture.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/player/GlMovieBox.h"
#include "app/player/PainterMovieBox.h"

namespace brivane::app {

void paintIdlePicture(QPainter& painter, const QRect& box, const QIcon& icon) {
  painter.fillRect(box, Qt::black);
  QFont font = painter.font();
  // The font grows by a fifth but never below 9 points, so 7.5 points becomes 9 and 10 points
  // becomes 12.
  font.setPointSizeF(std::max(9.0, font.pointSizeF() * 1.2));
  painter.setFont(font);
  const QFontMetrics fm(font);
  const QString text = QString::fromUtf8(kIdleText);
  // Half a line's height separates the icon from the line below it.
  const int gap = fm.height() / 2;
  // A third of the box's height leaves room for the line at every size the
  // window allows.
  const int side = std::min({128, box.height() / 3, box.width() / 2});
  // Below 24 pixels the icon is dropped and the line alone is shown; a 300 x 60 box gives side =
  // min(128, 20, 150) = 20, so no icon.
  const bool withIcon = !icon.isNull() && side >= 24;
  const int total = (withIcon ? side + gap : 0) + fm.height();
  // Icon, gap and line are centred as one block: a box 300 high with side 100, gap 8 and a
  // 16-pixel line gives total 124 and top 88.
  int top = box.top() + (box.height() - total) / 2;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (withIcon) {
    icon.paint(&painter, QRect(box.left() + (box.width() - side) / 2, top, side, side));
    top += side + gap;
  }
  painter.setPen(QColor(0xD0, 0xD0, 0xD0));
  // Four pixels are kept free on each side before the line is cut with an ellipsis.
  const QString shown = fm.elidedText(text, Qt::ElideRight, box.width() - 8);
  painter.drawText(QRect(box.left(), top, box.width(), fm.height()), Qt::AlignCenter, shown);
}

void setMovieBoxIdleIcon(QWidget* box, const QIcon& icon) {
  // qobject_cast yields null for any other widget type, so a widget of neither kind is left
  // unchanged.
  if (auto* p = qobject_cast<PainterMovieBox*>(box)) p->setIdleIcon(icon);
  if (auto* g = qobject_cast<GlMovieBox*>(box)) g->setIdleIcon(icon);
}

bool movieBoxShowsIdlePicture(const QWidget* box) {
  if (auto* p = qobject_cast<const PainterMovieBox*>(box)) return p->showsIdlePicture();
  if (auto* g = qobject_cast<const GlMovieBox*>(box)) return g->showsIdlePicture();
  return false;
}

}  // namespace brivane::app
