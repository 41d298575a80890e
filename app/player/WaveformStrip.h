// SPDX-License-Identifier: GPL-2.0-or-later
// The outline of the movie's sound under the time track, with the From/To
// range shaded on it and the playing position marked.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/WaveformSummary.h"

class QPainter;

namespace brivane::app {

// Shows the whole sound track across its width. It only draws: the outline
// is built elsewhere and read here as far as it is ready, again each
// kRefreshMs until it is complete.
class WaveformStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRefreshMs = 100;

  explicit WaveformStrip(QWidget* parent = nullptr);

  // The outline to show and the movie's duration, which spans the strip
  // until the outline is complete and knows its own length. Null: nothing.
  void setSummary(std::shared_ptr<const WaveformSummary> summary, int64_t durationMs);
  const std::shared_ptr<const WaveformSummary>& summary() const { return m_summary; }
  // The range shaded, in ms of the movie; from >= to: none.
  void setSelectionMs(int64_t fromMs, int64_t toMs);
  // The playing position in ms; negative: none.
  void setPositionMs(int64_t ms);

  // What the strip draws at its width: points of framesPerPoint() frames
  // from the start of the sound, as far as the outline is ready.
  struct Outline {
    uint64_t firstFrame = 0;  // at the left edge
    uint64_t framesPerPoint = 0;
    uint64_t spanFrames = 0;  // the frames across the whole width
    std::vector<WavePoint> points;
  };
  Outline outline() const;
  // The frame of the sound at x (0 .. width), as the strip is zoomed now.
  double frameAt(double x) const;

  // The mouse wheel's zoom: in by half (steps > 0) or out by double per
  // step about x, from the whole sound down to a bin of the outline a
  // column.
  void zoomAt(double x, int steps);

 signals:
  // An edge of the shaded range was dragged to seconds of the sound (the
  // whole-movie rip's time line) and let go.
  void edgeDragged(bool from, double seconds);

 public:
  QSize sizeHint() const override { return {400, 64}; }
  // Low enough that the player's buttons keep their size in the smallest
  // window.
  QSize minimumSizeHint() const override { return {100, 8}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  uint64_t spanFrames() const;
  // The frames in view and the first of them.
  uint64_t viewFrames() const;
  uint64_t viewFirst() const;
  // The x of a time in ms on the strip.
  double xOfMs(int64_t ms) const;
  void drawOutline(QPainter& p, const Outline& outline) const;
  void refresh();
  double secondsAt(double x) const;

  std::shared_ptr<const WaveformSummary> m_summary;
  int64_t m_durationMs = 0;
  int64_t m_fromMs = 0;
  int64_t m_toMs = 0;
  int64_t m_positionMs = -1;
  uint64_t m_zoomFirst = 0;
  uint64_t m_zoomFrames = 0;  // 0: the whole sound
  enum class Drag { None, From, To } m_drag = Drag::None;
  QTimer m_refresh;
};

}  // namespace brivane::app
