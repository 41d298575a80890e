// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing the icon buttons' faces and edges.
#include "app/widgets/IconButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace brivane::app {

namespace {

// Space between the button's border and its content, and between the icon and the label, in
// pixels.
constexpr int kPaddingPixels = 4;
constexpr int kGapPixels = 4;

// A two-pixel 3D edge: outer and inner light lines on the top and left,
// dark lines on the bottom and right; swapped for a sunk button.
void drawEdge(QPainter& p, QRect r, const QPalette& pal, bool sunk) {
  const QColor outerLight = sunk ? pal.color(QPalette::Shadow) : pal.color(QPalette::Light);
  const QColor innerLight = sunk ? pal.color(QPalette::Dark) : pal.color(QPalette::Midlight);
  const QColor outerDark = sunk ? pal.color(QPalette::Light) : pal.color(QPalette::Shadow);
  const QColor innerDark = sunk ? pal.color(QPalette::Midlight) : pal.color(QPalette::Dark);
  // Ring 0 draws the outer lines on the button's own border; ring 1 draws the inner lines one
  // pixel further in.
  for (int ring = 0; ring < 2; ++ring) {
    const QRect e = r.adjusted(ring, ring, -ring, -ring);
    p.setPen(ring == 0 ? outerLight : innerLight);
    p.drawLine(e.topLeft(), e.topRight());
    p.drawLine(e.topLeft(), e.bottomLeft());
    p.setPen(ring == 0 ? outerDark : innerDark);
    p.drawLine(e.bottomLeft(), e.bottomRight());
    p.drawLine(e.topRight(), e.bottomRight());
  }
}

}  // namespace

IconButton::IconButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent) {
  setIconSize(QSize(kIconPixels, kIconPixels));
  setAttribute(Qt::WA_Hover);
}

IconButton::IconButton(QWidget* parent) : IconButton(QIcon(), QString(), parent) {}

QSize IconButton::sizeHint() const {
  // Width is the icon plus padding on both sides, plus the gap and the label's width when there is
  // text. The '&' is left out of the width because it shows as an underline, not as a character.
  // Example: an icon-only button is 24 + 2 × 4 = 32 wide; with a 16-pixel font it is max(24, 16) +
  // 8 = 32 high.
  int width = kIconPixels + 2 * kPaddingPixels;
  const QString label = text();
  if (!label.isEmpty())
    width += kGapPixels + fontMetrics().horizontalAdvance(QString(label).remove(QLatin1Char('&')));
  const int height = std::max(kIconPixels, fontMetrics().height()) + 2 * kPaddingPixels;
  return {width, height};
}

void IconButton::enterEvent(QEnterEvent* event) {
  // m_hot drives both the edge and the icon's Active mode in paintEvent; update() asks for that
  // repaint.
  m_hot = true;
  update();
  QPushButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
  m_hot = false;
  update();
  QPushButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  const QPalette& pal = palette();
  const QRect r = rect();
  const bool sunk = isDown() || isChecked();
  p.fillRect(r, pal.color(QPalette::Button));
  // A button that is disabled, or neither pressed nor under the pointer, gets only its face
  // filled, so it looks flat.
  if (isEnabled() && (sunk || m_hot)) drawEdge(p, r, pal, sunk);

  // The icon moves one pixel down and right while pressed, as a classic
  // button's content does.
  const int shift = sunk ? 1 : 0;
  const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (m_hot ? QIcon::Active : QIcon::Normal);
  const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatio(), mode);
  const QString label = text();
  int contentWidth = kIconPixels;
  if (!label.isEmpty())
    contentWidth +=
        kGapPixels + fontMetrics().horizontalAdvance(QString(label).remove(QLatin1Char('&')));
  // Content is centred, but it never starts closer to the left edge than the padding. Example: a
  // 100-pixel button with content 24 + 4 + 50 = 78 starts at (100 - 78) / 2 = 11.
  const int left = std::max(kPaddingPixels, (r.width() - contentWidth) / 2) + shift;
  const int iconTop = (r.height() - kIconPixels) / 2 + shift;
  p.drawPixmap(QRect(left, iconTop, kIconPixels, kIconPixels), pixmap);
  if (!label.isEmpty()) {
    const QRect textRect(left + kIconPixels + kGapPixels, shift, r.width() - left - kIconPixels,
                         r.height());
    style()->drawItemText(&p, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                          pal, isEnabled(), label, QPalette::ButtonText);
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus frame sits 3 pixels in, inside the two-pixel edge.
    focus.rect = r.adjusted(3, 3, -3, -3);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace brivane::app
