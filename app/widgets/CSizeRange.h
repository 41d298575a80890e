// SPDX-License-Identifier: GPL-2.0-or-later
// A ruler-like meter of how full a disc is: a scale with small ticks and
// labelled ones, a bar up to the current value coloured by the zone each
// stretch of it lies in, and marks (lines across) at chosen positions.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

namespace brivane::app {

class CSizeRange : public QWidget {
  Q_OBJECT

 public:
  // One coloured stretch of the bar, in scale units: [from, to).
  struct Span {
    int from;
    int to;
    QColor colour;
    bool operator==(const Span&) const = default;
  };

  explicit CSizeRange(QWidget* parent = nullptr);

  void setMaximum(int maximum);
  void setMinorStep(int step);
  void setLabelStep(int step);
  void setUnit(const QString& unit);
  void clearMarks();
  void addMark(int position, const QColor& colour, bool dotted);
  void clearZones();
  // The zone runs from start up to the next zone's start (or the maximum).
  void addZone(int start, const QColor& colour);
  // Clamped to 0..maximum for drawing; value() keeps what was set.
  void setValue(int value);

  int maximum() const { return m_maximum; }
  int value() const { return m_value; }
  // The bar as it is drawn: the zones cut at the value, in order. Below the
  // first zone the bar has the palette's highlight colour.
  std::vector<Span> filledSpans() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Mark {
    int position;
    QColor colour;
    bool dotted;
  };
  struct Zone {
    int start;
    QColor colour;
  };

  int m_maximum = 100;
  int m_minorStep = 5;
  int m_labelStep = 10;
  int m_value = 0;
  QString m_unit;
  std::vector<Mark> m_marks;
  std::vector<Zone> m_zones;  // kept sorted by start
};

}  // namespace brivane::app
