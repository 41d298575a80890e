// SPDX-License-Identifier: GPL-2.0-or-later
// The disc capacity meter.
#include "app/widgets/CSizeRange.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace brivane::app {

namespace {
constexpr int kBarHeight = 16;
constexpr int kTickLong = 7;
constexpr int kTickShort = 4;
}  // namespace

CSizeRange::CSizeRange(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CSizeRange::setMaximum(int maximum) {
  // At least 1, because xAt divides by the maximum.
  m_maximum = std::max(1, maximum);
  update();
}

void CSizeRange::setMinorStep(int step) {
  // A step of 0 turns those ticks off; negative steps count as 0.
  m_minorStep = std::max(0, step);
  update();
}

void CSizeRange::setLabelStep(int step) {
  m_labelStep = std::max(0, step);
  update();
}

void CSizeRange::setUnit(const QString& unit) {
  m_unit = unit;
  update();
}

void CSizeRange::clearMarks() {
  m_marks.clear();
  update();
}

void CSizeRange::addMark(int position, const QColor& colour, bool dotted) {
  // A mark outside 0..maximum is kept but skipped when painting.
  m_marks.push_back({position, colour, dotted});
  update();
}

void CSizeRange::clearZones() {
  m_zones.clear();
  update();
}

void CSizeRange::addZone(int start, const QColor& colour) {
  // upper_bound keeps m_zones sorted. A zone with the same start as an existing one goes after it,
  // so of equal starts the last added colours the bar.
  auto at = std::upper_bound(m_zones.begin(), m_zones.end(), start,
                             [](int s, const Zone& z) { return s < z.start; });
  m_zones.insert(at, {start, colour});
  update();
}

void CSizeRange::setValue(int value) {
  m_value = value;
  update();
}

// Walks the sorted zones, each start before the value closing the span before it. For example,
// with maximum 100, value 80 and zones at 50 and 90: highlight [0,50), then the first zone's
// colour [50,80). The zone at 90 lies past 80, so the loop stops.
std::vector<CSizeRange::Span> CSizeRange::filledSpans() const {
  std::vector<Span> spans;
  const int end = std::clamp(m_value, 0, m_maximum);
  if (end == 0) return spans;
  int from = 0;
  QColor colour = palette().color(QPalette::Highlight);
  for (const Zone& z : m_zones) {
    const int start = std::clamp(z.start, 0, m_maximum);
    if (start >= end) break;
    // Empty spans are skipped, so a zone at 0 leaves no highlight span.
    if (start > from) spans.push_back({from, start, colour});
    from = std::max(from, start);
    colour = z.colour;
  }
  spans.push_back({from, end, colour});
  return spans;
}

QSize CSizeRange::sizeHint() const { return {400, minimumSizeHint().height()}; }

QSize CSizeRange::minimumSizeHint() const {
  return {120, kBarHeight + kTickLong + fontMetrics().height() + 6};
}

void CSizeRange::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics fm = fontMetrics();
  // Room for half a label either side, so the end labels are not cut.
  const int margin = fm.horizontalAdvance(QString::number(m_maximum)) / 2 + 2;
  // The unit follows the last label, so it needs room of its own beyond it.
  const int unitWidth = m_unit.isEmpty() ? 0 : fm.horizontalAdvance(m_unit) + 4;
  const int left = margin;
  const int width = std::max(1, this->width() - 2 * margin - unitWidth);
  // int64_t keeps v * width from overflowing int. For example, with maximum 100, width 400 and
  // left 12, v = 25 gives 112.
  auto xAt = [&](int v) { return left + static_cast<int>(int64_t{v} * width / m_maximum); };

  const QRect bar(left, 1, width, kBarHeight);
  p.fillRect(bar, palette().color(QPalette::Base));
  for (const Span& s : filledSpans())
    p.fillRect(QRect(QPoint(xAt(s.from), bar.top()), QPoint(xAt(s.to) - 1, bar.bottom())),
               s.colour);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(bar.adjusted(0, 0, -1, -1));

  // The scale under the bar.
  p.setPen(palette().color(QPalette::WindowText));
  const int tickTop = bar.bottom() + 2;
  // Each integer of the scale is tried, and ticks go where it divides by a step; a labelled tick
  // is the long one.
  for (int v = 0; v <= m_maximum; ++v) {
    const bool labelled = m_labelStep > 0 && v % m_labelStep == 0;
    const bool minor = m_minorStep > 0 && v % m_minorStep == 0;
    if (!labelled && !minor) continue;
    const int x = xAt(v);
    p.drawLine(x, tickTop, x, tickTop + (labelled ? kTickLong : kTickShort));
    if (!labelled) continue;
    const QString text = QString::number(v);
    const int w = fm.horizontalAdvance(text);
    p.drawText(x - w / 2, tickTop + kTickLong + fm.ascent() + 1, text);
  }
  if (!m_unit.isEmpty())
    p.drawText(xAt(m_maximum) + margin + 4, tickTop + kTickLong + fm.ascent() + 1, m_unit);

  // Marks are painted last, over the bar and the scale, from the top down to the long ticks' ends.
  for (const Mark& m : m_marks) {
    if (m.position < 0 || m.position > m_maximum) continue;
    QPen pen(m.colour, 2, m.dotted ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    const int x = xAt(m.position);
    p.drawLine(x, 0, x, tickTop + kTickLong);
  }
}

}  // namespace brivane::app
