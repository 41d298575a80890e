// SPDX-License-Identifier: GPL-2.0-or-later
// The picture along the update dialog's left edge, and the updater's icon.
#include "update/SidePicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace brivane::update {

namespace {

// A disc centred at c with radius r, and a down arrow above its hub.
void drawDiscAndArrow(QPainter& p, QPointF c, qreal r) {
  // Every size is a multiple of r, so the same drawing serves the side picture and the small
  // icons. The shine's focus sits up and to the left of c, which lights the disc's upper left.
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient shine(c - QPointF(r * 0.3, r * 0.3), r * 1.3);
  shine.setColorAt(0, QColor(250, 252, 255));
  shine.setColorAt(0.5, QColor(190, 205, 230));
  shine.setColorAt(1, QColor(120, 140, 190));
  p.setPen(QPen(QColor(60, 70, 110), r * 0.04));
  p.setBrush(shine);
  // Three circles drawn in turn: the shaded disc, a dark hub of 0.18 r, and a white hole of 0.07 r
  // on top of it.
  p.drawEllipse(c, r, r);
  p.setBrush(QColor(60, 70, 110));
  p.drawEllipse(c, r * 0.18, r * 0.18);
  p.setBrush(Qt::white);
  p.drawEllipse(c, r * 0.07, r * 0.07);

  QPainterPath arrow;
  // The arrow's tip sits 0.3 r above the centre and its tail 3 w above the tip. With w = 0.32 r
  // the tail lies 1.26 r above the centre: for r = 40 that is 50.4, just past the disc's edge at
  // 40. The head spans ±1.4 w and the shaft ±0.55 w.
  const qreal w = r * 0.32;
  const QPointF tip = c - QPointF(0, r * 0.3);
  arrow.moveTo(tip);
  arrow.lineTo(tip + QPointF(-w * 1.4, -w * 1.2));
  arrow.lineTo(tip + QPointF(-w * 0.55, -w * 1.2));
  arrow.lineTo(tip + QPointF(-w * 0.55, -w * 3.0));
  arrow.lineTo(tip + QPointF(w * 0.55, -w * 3.0));
  arrow.lineTo(tip + QPointF(w * 0.55, -w * 1.2));
  arrow.lineTo(tip + QPointF(w * 1.4, -w * 1.2));
  arrow.closeSubpath();
  // The gradient runs from the tail (light green) to the tip (dark green).
  QLinearGradient green(tip - QPointF(0, w * 3), tip);
  green.setColorAt(0, QColor(120, 220, 120));
  green.setColorAt(1, QColor(30, 140, 50));
  p.setPen(QPen(QColor(20, 80, 30), r * 0.03));
  p.setBrush(green);
  p.drawPath(arrow);
}

}  // namespace

SidePicture::SidePicture(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picture131"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  // The minimum width is the size hint's 104, and the Fixed horizontal policy keeps it there,
  // while the picture stretches in height.
  setMinimumWidth(sizeHint().width());
}

void SidePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0, QColor(28, 52, 112));
  sky.setColorAt(1, QColor(92, 140, 210));
  p.fillRect(rect(), sky);
  // Faint rings behind the disc, like sound spreading out.
  p.setRenderHint(QPainter::Antialiasing);
  // The disc sits at 62% of the height. At a width of 104 the rings have radii 55.68 to 91.68,
  // beyond the widget's half-width, so they are clipped at the sides. Their alpha falls from 48 to
  // 12 going outward.
  const QPointF centre(width() / 2.0, height() * 0.62);
  for (int i = 1; i <= 4; ++i) {
    p.setPen(QPen(QColor(255, 255, 255, 60 - i * 12), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, width() * 0.42 + i * 12, width() * 0.42 + i * 12);
  }
  drawDiscAndArrow(p, centre, width() * 0.38);
  p.setPen(QColor(255, 255, 255, 220));
  QFont font = p.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.1);
  p.setFont(font);
  // The name is drawn in a 40-pixel band starting 10 pixels from the top, above the disc.
  p.drawText(QRectF(0, 10, width(), 40), Qt::AlignHCenter | Qt::AlignTop,
             QStringLiteral("Brivane"));
}

// One transparent pixmap for each of the three sizes. The centre is at 0.6 of the height to leave
// room for the arrow: at 48 pixels the tail ends 5.8 pixels from the top. end() finishes painting
// before the pixmap is added.
QIcon updateIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawDiscAndArrow(p, QPointF(size / 2.0, size * 0.6), size * 0.38);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace brivane::update
