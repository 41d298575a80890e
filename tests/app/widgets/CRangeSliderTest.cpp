// SPDX-License-Identifier: GPL-2.0-or-later
// The From/To range control driven by mouse events, as a table of drags.
#include <QSignalSpy>
#include <QTest>

#include "app/widgets/CRangeSlider.h"

using brivane::app::CRangeSlider;
using Thumb = CRangeSlider::Thumb;

namespace {

// A point of the control over track x (0 .. trackWidth()) at the thumbs' height.
QPoint at(const CRangeSlider& s, int trackX) {
  return {trackX + CRangeSlider::kMarginPx, s.thumbRect(Thumb::From).center().y()};
}

}  // namespace

class CRangeSliderTest : public QObject {
  Q_OBJECT

 private slots:
  void setRules_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("setFromLast");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("wantFrom");
    QTest::addColumn<int>("wantTo");
    QTest::newRow("From inside the range") << 0 << 1000 << true << 300 << 300 << 1000;
    QTest::newRow("From at or past To falls back to 0") << 0 << 500 << true << 600 << 0 << 500;
    QTest::newRow("From equal to To falls back to 0") << 0 << 500 << true << 500 << 0 << 500;
    QTest::newRow("To below From falls back to 1000") << 500 << 1000 << false << 400 << 500 << 1000;
    QTest::newRow("To past the end falls back to 1000") << 0 << 700 << false << 1001 << 0 << 1000;
    QTest::newRow("To inside the range") << 100 << 1000 << false << 101 << 100 << 101;
  }
  void setRules() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, setFromLast);
    QFETCH(int, value);
    CRangeSlider s;
    s.setTo(to);
    s.setFrom(from);
    if (setFromLast)
      s.setFrom(value);
    else
      s.setTo(value);
    QTEST(s.from(), "wantFrom");
    QTEST(s.to(), "wantTo");
  }

  // Press on a thumb, move, release: which mark moves where, and where the
  // movie is asked to go.
  void drags_data() {
    QTest::addColumn<int>("startTo");  // To before the drag (From is 0)
    QTest::addColumn<int>("pressX");   // track x of the press
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<int>("releaseX");  // 9999: beyond the control
    QTest::addColumn<int>("wantFrom");
    QTest::addColumn<int>("wantTo");
    QTest::addColumn<int>("wantSeek");  // -1: no seek
    QTest::newRow("To released in the middle seeks to 500")
        << 1000 << 430 << QList<int>{300, 215} << 215 << 0 << 500 << 500;
    QTest::newRow("From dragged to a quarter")
        << 1000 << 0 << QList<int>{50, 107} << 107 << 248 << 1000 << 248;
    QTest::newRow("From dragged past To snaps back to 0")
        << 500 << 0 << QList<int>{100, 300} << 300 << 0 << 500 << 697;
    QTest::newRow("To dragged below From is refused the same way")
        << 1000 << 430 << QList<int>{0} << 0 << 0 << 1000 << 0;
    QTest::newRow("moves beyond the track leave the mark where it was")
        << 1000 << 430 << QList<int>{200, 431, -3} << 9999 << 0 << 465 << -1;
    QTest::newRow("a press beside the thumbs drags nothing")
        << 1000 << 215 << QList<int>{100} << 100 << 0 << 1000 << -1;
  }
  void drags() {
    QFETCH(int, startTo);
    QFETCH(int, pressX);
    QFETCH(QList<int>, moves);
    QFETCH(int, releaseX);
    QFETCH(int, wantSeek);
    CRangeSlider s;
    s.resize(s.sizeHint());
    s.show();
    s.setTo(startTo);
    QSignalSpy released(&s, &CRangeSlider::thumbReleased);
    QTest::mousePress(&s, Qt::LeftButton, {}, at(s, pressX));
    for (int x : moves) QTest::mouseMove(&s, at(s, x));
    // The release ends the drag wherever it is; only one over the track
    // moves the movie.
    QTest::mouseRelease(&s, Qt::LeftButton, {}, at(s, releaseX));
    QTEST(s.from(), "wantFrom");
    QTEST(s.to(), "wantTo");
    QCOMPARE(s.dragging(), Thumb::None);
    if (wantSeek < 0) {
      QCOMPARE(released.count(), 0);
    } else {
      QCOMPARE(released.count(), 1);
      QCOMPARE(released[0][1].toInt(), wantSeek);
    }
  }

  // A wider control stretches its track: the marks stay per-mille of it.
  void aWiderControlStretchesTheTrack() {
    CRangeSlider s;
    s.resize(2 * CRangeSlider::kMinTrackWidthPx + 2 * CRangeSlider::kMarginPx,
             s.sizeHint().height());
    s.show();
    QCOMPARE(s.trackWidth(), 2 * CRangeSlider::kMinTrackWidthPx);
    QSignalSpy released(&s, &CRangeSlider::thumbReleased);
    QTest::mousePress(&s, Qt::LeftButton, {}, at(s, s.trackWidth()));
    QTest::mouseMove(&s, at(s, 600));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, at(s, 430));
    QCOMPARE(s.to(), 500);
    QCOMPARE(released.count(), 1);
    QCOMPARE(released[0][1].toInt(), 500);
    QCOMPARE(s.thumbRect(Thumb::To).center().x(), CRangeSlider::kMarginPx + 430);
  }

  // A drag whose release never arrives (the pointer left the window) ends
  // at the next look of the timer, without moving the movie.
  void dragEndsWhenThePointerLeaves() {
    CRangeSlider s;
    s.resize(s.sizeHint());
    s.show();
    QSignalSpy released(&s, &CRangeSlider::thumbReleased);
    QTest::mousePress(&s, Qt::LeftButton, {}, at(s, 430));
    QCOMPARE(s.dragging(), Thumb::To);
    s.endDragIfOutside(at(s, 200));
    QCOMPARE(s.dragging(), Thumb::To);
    s.endDragIfOutside({-20, 5});
    QCOMPARE(s.dragging(), Thumb::None);
    QTest::mouseMove(&s, at(s, 100));
    QCOMPARE(s.to(), 1000);
    QCOMPARE(released.count(), 0);
  }
};

QTEST_MAIN(CRangeSliderTest)
#include "CRangeSliderTest.moc"
