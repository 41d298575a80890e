// SPDX-License-Identifier: GPL-2.0-or-later
// The From/To range control.
#include "app/widgets/CRangeSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace brivane::app {

namespace {
constexpr int kTrackTopPx = 3;
constexpr int kTrackHeightPx = 14;
constexpr int kThumbWidthPx = 11;
constexpr int kThumbHeightPx = 15;
constexpr int kBarWidthPx = 10;
// The period at which the constructor's timer checks whether the pointer has left the control.
constexpr int kDragWatchMs = 500;
}  // namespace

// Mouse tracking delivers moves without a button held, which mouseMoveEvent uses to switch the
// cursor over a thumb. The watch timer runs for the control's whole life.
CRangeSlider::CRangeSlider(QWidget* parent) : QWidget(parent) {
  setObjectName("rangeSlider");
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_dragWatch.setInterval(kDragWatchMs);
  connect(&m_dragWatch, &QTimer::timeout, this,
          [this] { endDragIfOutside(mapFromGlobal(QCursor::pos())); });
  m_dragWatch.start();
}

QSize CRangeSlider::sizeHint() const {
  // The height is 3 + 14 + 15 = 32 px, so that the thumb hanging below the track fits.
  return {kMinTrackWidthPx + 2 * kMarginPx, kTrackTopPx + kTrackHeightPx + kThumbHeightPx};
}

// Any width beyond the two margins stretches the track; below that, the track keeps its 430 px.
int CRangeSlider::trackWidth() const { return std::max(kMinTrackWidthPx, width() - 2 * kMarginPx); }

void CRangeSlider::setFrom(int permille) {
  // marksChanged is emitted even when nothing changed. A rejected value snaps to 0: for example,
  // with To at 600, setFrom(700) leaves From at 0.
  m_from = permille >= 1 && permille < m_to ? permille : 0;
  emit marksChanged(m_from, m_to);
  update();
}

void CRangeSlider::setTo(int permille) {
  // For example, with From at 300, setTo(200) sets To to 1000.
  m_to = permille > m_from && permille <= 1000 ? permille : 1000;
  emit marksChanged(m_from, m_to);
  update();
}

void CRangeSlider::resetMarks() {
  m_from = 0;
  m_to = 1000;
  m_dragging = Thumb::None;
  emit marksChanged(m_from, m_to);
  update();
}

void CRangeSlider::setMark(Thumb thumb, int permille) {
  if (thumb == Thumb::From)
    setFrom(permille);
  else
    setTo(permille);
}

QRect CRangeSlider::trackRect() const {
  return {kMarginPx, kTrackTopPx, trackWidth(), kTrackHeightPx};
}

int CRangeSlider::xOf(int permille) const {
  const QRect track = trackRect();
  // Truncates: with the minimum track of 430 px, 500 per-mille is 8 + 215 = 223.
  return track.left() + static_cast<int>(permille * 0.001 * track.width());
}

QRect CRangeSlider::thumbRectAt(Thumb thumb, int permille) const {
  (void)thumb;
  // Both thumbs share one shape, so only the mark places it. The top 3 px above the track's
  // bottom, which lets the pointer's roof reach into the track.
  return {xOf(permille) - kThumbWidthPx / 2, trackRect().bottom() - 3, kThumbWidthPx,
          kThumbHeightPx};
}

QRect CRangeSlider::thumbRect(Thumb thumb) const {
  return thumbRectAt(thumb, thumb == Thumb::From ? m_from : m_to);
}

void CRangeSlider::endDragIfOutside(const QPoint& pos) {
  // Only the drag state is cleared; no signal is emitted, so the marks stay where the last move
  // put them.
  if (m_dragging != Thumb::None && !rect().contains(pos)) m_dragging = Thumb::None;
}

void CRangeSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  const bool onFrom = thumbRect(Thumb::From).contains(p);
  const bool onTo = thumbRect(Thumb::To).contains(p);
  if (onFrom && onTo) {
    // Thumbs that overlap: the one whose centre is nearer; on a tie the one
    // that still has room to move that way.
    const int dFrom = std::abs(p.x() - xOf(m_from));
    const int dTo = std::abs(p.x() - xOf(m_to));
    // On a tie, a To already at 1000 cannot move right, so From is taken.
    m_dragging = dFrom < dTo || (dFrom == dTo && m_to >= 1000) ? Thumb::From : Thumb::To;
  } else if (onFrom) {
    m_dragging = Thumb::From;
  } else if (onTo) {
    m_dragging = Thumb::To;
  }
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Without a drag, moves only change the cursor.
  if (m_dragging == Thumb::None) {
    const bool overThumb = thumbRect(Thumb::From).contains(p) || thumbRect(Thumb::To).contains(p);
    setCursor(overThumb ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return;
  }
  const int x = trackX(p);
  // Positions off the track are ignored, so the thumb stays at its last on-track place.
  if (!onTrack(x)) return;
  // setMark applies setFrom/setTo's rules: dragging From to 450 past a To at 400 puts From at 0.
  setMark(m_dragging, permilleOfX(x));
  emit thumbMoved();
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_dragging == Thumb::None) return;
  const Thumb thumb = m_dragging;
  // The drag ends even when the release is off the track, but then no signal is emitted.
  m_dragging = Thumb::None;
  const int x = trackX(event->position().toPoint());
  if (!onTrack(x)) return;
  const int v = permilleOfX(x);
  setMark(thumb, v);
  emit thumbMoved();
  // Carries the per-mille asked for, which can differ from the mark setMark kept.
  emit thumbReleased(thumb, v);
}

void CRangeSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  const QRect track = trackRect();
  p.fillRect(track, palette().color(QPalette::Base));
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(track.adjusted(0, 0, -1, -1));

  // The marked range as bars that darken from left to right.
  const int xFrom = xOf(m_from);
  const int xTo = xOf(m_to);
  // Only whole 10 px bars are drawn. Bar i is (229-i, 228-2i, 226-4i), so bar 10 is (219, 208,
  // 186).
  const int bars = (xTo - xFrom) / kBarWidthPx;
  for (int i = 0; i < bars; ++i) {
    const QColor c(std::max(0, 229 - i), std::max(0, 228 - 2 * i), std::max(0, 226 - 4 * i));
    p.fillRect(xFrom + i * kBarWidthPx, track.top() + 2, kBarWidthPx, track.height() - 4, c);
  }

  p.setRenderHint(QPainter::Antialiasing);
  const auto drawThumb = [&](Thumb thumb, const QColor& fill) {
    // The half-pixel inset puts the 1 px antialiased outline on whole pixels.
    const QRectF r = QRectF(thumbRect(thumb)).adjusted(0.5, 0.5, -0.5, -0.5);
    // A pointer up to the mark: a roof over a small box.
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.top() + r.width() / 2);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + r.width() / 2);
    path.closeSubpath();
    p.setPen(QPen(fill.darker(180), 1));
    p.setBrush(fill);
    p.drawPath(path);
  };
  // To is drawn second, so it lies on top where the thumbs overlap.
  drawThumb(Thumb::From, QColor(60, 150, 70));
  drawThumb(Thumb::To, QColor(200, 60, 50));
}

}  // namespace brivane::app
