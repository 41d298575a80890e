// SPDX-License-Identifier: GPL-2.0-or-later
// The From/To range control of the rip options page: two thumbs over a
// track of at least 430 pixels that fills the control's width, the marks in
// per-mille of the movie.
#pragma once

#include <QTimer>
#include <QWidget>

namespace brivane::app {

class CRangeSlider : public QWidget {
  Q_OBJECT
 public:
  // Mouse positions are taken relative to the track's left end, 0 .. trackWidth().
  static constexpr int kMinTrackWidthPx = 430;
  // Room left and right of the track, so that a thumb at either end is
  // drawn whole.
  static constexpr int kMarginPx = 8;
  enum class Thumb { None, From, To };
  Q_ENUM(Thumb)

  explicit CRangeSlider(QWidget* parent = nullptr);

  int from() const { return m_from; }
  int to() const { return m_to; }
  // From becomes v when 1 <= v < To, else 0; To becomes v when
  // From < v <= 1000, else 1000. So From stays below To whatever is asked.
  void setFrom(int permille);
  void setTo(int permille);
  // Both marks back to the whole movie (0 and 1000).
  void resetMarks();

  Thumb dragging() const { return m_dragging; }
  // Where the thumb was last drawn, in the control's coordinates.
  QRect thumbRect(Thumb thumb) const;
  int trackWidth() const;
  // The track's x (0 .. trackWidth()) of a point of the control.
  static int trackX(const QPoint& pos) { return pos.x() - kMarginPx; }
  // Ends a drag without moving the movie when pos (the pointer, in the
  // control's coordinates) is outside the control. The 500 ms timer calls
  // it, because a release outside the window may never reach the control.
  void endDragIfOutside(const QPoint& pos);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void marksChanged(int fromPermille, int toPermille);
  // The user moved a thumb (each move of a drag).
  void thumbMoved();
  // The user let a thumb go over the track at permille: the movie is to show
  // that place.
  void thumbReleased(brivane::app::CRangeSlider::Thumb thumb, int permille);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect trackRect() const;
  QRect thumbRectAt(Thumb thumb, int permille) const;
  int xOf(int permille) const;
  int permilleOfX(int x) const { return x * 1000 / trackWidth(); }
  bool onTrack(int x) const { return x >= 0 && x <= trackWidth(); }
  void setMark(Thumb thumb, int permille);

  int m_from = 0;
  int m_to = 1000;
  Thumb m_dragging = Thumb::None;
  QTimer m_dragWatch;
};

}  // namespace brivane::app
