// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing the sound's outline under the time track.
#include "app/player/WaveformStrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace brivane::app {

// The refresh timer only gets its period here; setSummary starts it, and only while the outline it
// is given is still being built.
WaveformStrip::WaveformStrip(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setToolTip(tr("The movie's sound; the range to rip is shaded"));
  m_refresh.setInterval(kRefreshMs);
  connect(&m_refresh, &QTimer::timeout, this, &WaveformStrip::refresh);
}

// Any zoom is dropped because its frame numbers belong to the previous outline. A null or already
// complete summary stops the timer, so only an outline that is still growing is polled.
void WaveformStrip::setSummary(std::shared_ptr<const WaveformSummary> summary, int64_t durationMs) {
  m_summary = std::move(summary);
  m_durationMs = durationMs;
  m_zoomFirst = m_zoomFrames = 0;
  if (m_summary && !m_summary->complete())
    m_refresh.start();
  else
    m_refresh.stop();
  update();
}

void WaveformStrip::setSelectionMs(int64_t fromMs, int64_t toMs) {
  m_fromMs = fromMs;
  m_toMs = toMs;
  update();
}

void WaveformStrip::setPositionMs(int64_t ms) {
  if (ms == m_positionMs) return;
  m_positionMs = ms;
  update();
}

// Runs on each timer tick. Once the outline is complete, or gone, the timer stops, but this tick
// still repaints.
void WaveformStrip::refresh() {
  // The last look after the outline completes draws its end.
  if (!m_summary || m_summary->complete()) m_refresh.stop();
  update();
}

// While the outline grows, the span is the larger of the frames ready and the duration's estimate.
// For example, 10000 ms at 48000 Hz expects 480000 frames; with 200000 ready, the outline fills
// the left 5/12 of the strip. Once complete, the frames ready are the span.
uint64_t WaveformStrip::spanFrames() const {
  if (!m_summary) return 0;
  const uint64_t ready = m_summary->framesReady();
  if (m_summary->complete()) return ready;
  // The duration is an estimate: an outline that outgrows it widens the span.
  const uint64_t expected =
      static_cast<uint64_t>(std::max<int64_t>(0, m_durationMs)) * m_summary->rateHz() / 1000;
  return std::max(ready, expected);
}

uint64_t WaveformStrip::viewFrames() const {
  const uint64_t whole = spanFrames();
  // A zoom of 0 frames, or of as many frames as the whole span or more, shows the whole span.
  return m_zoomFrames > 0 && m_zoomFrames < whole ? m_zoomFrames : whole;
}

// The stored zoom start counts only while the view is narrower than the span; otherwise the view
// starts at frame 0.
uint64_t WaveformStrip::viewFirst() const { return viewFrames() < spanFrames() ? m_zoomFirst : 0; }

// Linear in x; max(1, width()) keeps a zero-width strip from dividing by zero. For example, with
// first 1000, 48000 frames in view and width 480, x = 240 gives 25000.
double WaveformStrip::frameAt(double x) const {
  return static_cast<double>(viewFirst()) +
         x * static_cast<double>(viewFrames()) / std::max(1, width());
}

// Keeps the frame under x at x while the view halves or doubles per step. For example, with whole
// 480000, width 400 and bin 256, the finest view is 102400 frames: one step in from the whole
// gives 240000, and three steps would give 60000, which is raised to 102400.
void WaveformStrip::zoomAt(double x, int steps) {
  const uint64_t whole = spanFrames();
  if (!m_summary || whole == 0 || steps == 0) return;
  const double anchor = frameAt(x);
  double frames = static_cast<double>(viewFrames()) * std::pow(2.0, -steps);
  // Finer than a bin a column needs the sound read again: not here.
  const double finest = static_cast<double>(m_summary->binFrames()) * std::max(1, width());
  // When the finest view is wider than the whole sound, frames becomes the whole, and the zoom
  // resets below.
  frames = std::max(frames, std::min(finest, static_cast<double>(whole)));
  if (frames >= static_cast<double>(whole)) {
    m_zoomFirst = m_zoomFrames = 0;
  } else {
    m_zoomFrames = static_cast<uint64_t>(frames);
    // This solves first + x * frames / width = anchor, clamped so that the view never starts
    // before 0 or runs past the end.
    const double first = std::clamp(anchor - x * frames / std::max(1, width()), 0.0,
                                    static_cast<double>(whole) - frames);
    // Points are summed from whole bins.
    const uint64_t bin = m_summary->binFrames();
    // Rounding down to a bin can move the anchor by less than one bin; for example, with bin 256,
    // a first of 1000.7 becomes 768.
    m_zoomFirst = static_cast<uint64_t>(first) / bin * bin;
  }
  update();
}

void WaveformStrip::wheelEvent(QWheelEvent* event) {
  // One wheel notch reports 120; smaller deltas from fine-grained wheels divide to 0 and are
  // ignored.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  zoomAt(event->position().x(), steps);
  event->accept();
}

// Frames left of the strip, as during a drag, clamp to 0 s.
double WaveformStrip::secondsAt(double x) const {
  if (!m_summary) return 0.0;
  return std::max(0.0, frameAt(x)) / m_summary->rateHz();
}

// A drag starts only with the left button, on a non-empty range, within kGrip of an edge. From is
// tested first, so it wins when both edges are in reach. Any other press clears the drag.
void WaveformStrip::mousePressEvent(QMouseEvent* event) {
  constexpr double kGrip = 4;  // pixels either side of an edge
  const double x = event->position().x();
  m_drag = Drag::None;
  if (!m_summary || event->button() != Qt::LeftButton || m_toMs <= m_fromMs) return;
  if (std::abs(x - xOfMs(m_fromMs)) <= kGrip)
    m_drag = Drag::From;
  else if (std::abs(x - xOfMs(m_toMs)) <= kGrip)
    m_drag = Drag::To;
}

void WaveformStrip::mouseMoveEvent(QMouseEvent* event) {
  if (m_drag == Drag::None) return;
  // The edge is moved only in the shown range; the owner hears of it only on release, through
  // edgeDragged.
  const auto ms = static_cast<int64_t>(secondsAt(event->position().x()) * 1000);
  (m_drag == Drag::From ? m_fromMs : m_toMs) = ms;
  update();
}

void WaveformStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (m_drag == Drag::None) return;
  const bool from = m_drag == Drag::From;
  m_drag = Drag::None;
  // The seconds are those under the pointer at release, not those of the last move.
  emit edgeDragged(from, secondsAt(event->position().x()));
}

// There is one point per column, each a whole number of bins. For example, 480000 frames over 400
// columns is 1200 per column; with bin 256 that rounds up to 5 bins, or 1280 frames a point.
WaveformStrip::Outline WaveformStrip::outline() const {
  Outline o;
  o.spanFrames = viewFrames();
  o.firstFrame = viewFirst();
  const int columns = std::max(1, width());
  // A zero span also covers the null summary, since spanFrames returns 0 for it, so m_summary is
  // never read null below.
  if (o.spanFrames == 0) return o;
  // Whole bins a point: the outline is summed from them without reading the
  // sound again.
  const uint64_t bin = m_summary->binFrames();
  const uint64_t perColumn = (o.spanFrames + columns - 1) / columns;
  o.framesPerPoint = std::max<uint64_t>(1, (perColumn + bin - 1) / bin) * bin;
  o.points = m_summary->points(o.firstFrame, o.framesPerPoint, static_cast<size_t>(columns));
  return o;
}

// Without an outline, or with a zero span, the movie's duration spans the width; with neither,
// everything sits at 0.
double WaveformStrip::xOfMs(int64_t ms) const {
  const uint64_t span = viewFrames();
  if (!m_summary || span == 0) {
    return m_durationMs > 0 ? static_cast<double>(ms) * width() / m_durationMs : 0.0;
  }
  // For example, 1500 ms at 48000 Hz is 72000 frames.
  const double frames = static_cast<double>(ms) * m_summary->rateHz() / 1000.0;
  return (frames - static_cast<double>(viewFirst())) * width() / static_cast<double>(span);
}

void WaveformStrip::drawOutline(QPainter& p, const Outline& o) const {
  const double h = height();
  // Sample values map so that 32767 lands at y 0 and -32768 at y h-1.
  auto yOf = [h](int v) { return (32767.0 - v) * (h - 1) / 65535.0; };
  // Pixels per point; 1280 frames a point over 480000 frames across 400 px gives about 1.067.
  const double step = static_cast<double>(o.framesPerPoint) * width() / o.spanFrames;
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(QPalette::WindowText));
  for (size_t k = 0; k < o.points.size(); ++k) {
    const WavePoint& w = o.points[k];
    if (w.min > w.max) continue;  // no sound there
    const double top = yOf(w.max), bottom = yOf(w.min);
    // At least 1 px each way, so that silent or very narrow stretches still show.
    p.drawRect(QRectF(k * step, top, std::max(1.0, step), std::max(1.0, bottom - top)));
  }
}

// The order matters: background, shading, centre line, outline, then the position line, which is
// painted over all the rest.
void WaveformStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  if (m_toMs > m_fromMs) {
    const double x0 = xOfMs(m_fromMs), x1 = xOfMs(m_toMs);
    p.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), height()),
               palette().color(QPalette::Highlight).lighter(150));
  }
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(0, height() / 2, width(), height() / 2);
  const Outline o = outline();
  if (!o.points.empty()) drawOutline(p, o);
  if (m_positionMs >= 0) {
    const double x = xOfMs(m_positionMs);
    p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 1));
    p.drawLine(QPointF(x, 0), QPointF(x, height()));
  }
}

}  // namespace brivane::app
