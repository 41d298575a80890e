// SPDX-License-Identifier: GPL-2.0-or-later
// The capacity meter's bar: which zone colours it, up to where, as computed
// and as painted.
#include <QTest>

#include "app/widgets/CSizeRange.h"

using brivane::app::CSizeRange;

namespace {

const QColor kBlue(35, 126, 216), kAmber(247, 200, 10), kRed(218, 17, 5);

// A CD's meter: 90 minutes, zones from 0, 74 and 80 (added out of order, as
// nothing says a caller adds them sorted).
void setUpCd(CSizeRange& meter) {
  meter.setMaximum(90);
  meter.setUnit("Min");
  meter.addZone(80, kRed);
  meter.addZone(0, kBlue);
  meter.addZone(74, kAmber);
  meter.addMark(74, kAmber, false);
  meter.addMark(80, kRed, true);
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<CSizeRange::Span>)

class CSizeRangeTest : public QObject {
  Q_OBJECT

 private slots:
  void zones_data() {
    using Spans = std::vector<CSizeRange::Span>;
    QTest::addColumn<int>("value");
    QTest::addColumn<Spans>("spans");
    QTest::newRow("an empty list draws no bar") << 0 << Spans{};
    QTest::newRow("a 3:25 file: three minutes of blue") << 3 << Spans{{0, 3, kBlue}};
    QTest::newRow("up to the first mark: still all blue") << 74 << Spans{{0, 74, kBlue}};
    QTest::newRow("between the marks: blue, then amber")
        << 77 << Spans{{0, 74, kBlue}, {74, 77, kAmber}};
    QTest::newRow("80 minutes reach the third zone")
        << 81 << Spans{{0, 74, kBlue}, {74, 80, kAmber}, {80, 81, kRed}};
    QTest::newRow("85: blue, amber and red, each up to 85")
        << 85 << Spans{{0, 74, kBlue}, {74, 80, kAmber}, {80, 85, kRed}};
    QTest::newRow("beyond the scale: cut at its end")
        << 200 << Spans{{0, 74, kBlue}, {74, 80, kAmber}, {80, 90, kRed}};
    QTest::newRow("a negative total draws nothing") << -5 << Spans{};
  }
  void zones() {
    QFETCH(int, value);
    QFETCH(std::vector<CSizeRange::Span>, spans);
    CSizeRange meter;
    setUpCd(meter);
    meter.setValue(value);
    QCOMPARE(meter.filledSpans(), spans);
  }

  void barBelowTheFirstZoneTakesTheHighlight() {
    CSizeRange meter;
    meter.setMaximum(90);
    meter.addZone(50, kRed);
    meter.setValue(60);
    const auto spans = meter.filledSpans();
    QCOMPARE(spans.size(), size_t{2});
    QCOMPARE(spans[0].colour, meter.palette().color(QPalette::Highlight));
    QCOMPARE(spans[1], (CSizeRange::Span{50, 60, kRed}));
  }

  // The painted bar: blue, amber and red in that order and in proportion
  // to their minutes, then the empty rest of the scale.
  void paintsTheZones() {
    CSizeRange meter;
    setUpCd(meter);
    meter.setValue(85);
    meter.resize(500, meter.sizeHint().height());
    const QImage image = meter.grab().toImage();
    const QColor empty = meter.palette().color(QPalette::Base);
    QList<QColor> order;
    QList<int> widths;
    for (int x = 0; x < image.width(); ++x) {
      const QColor c(image.pixel(x, 8));                                   // a row inside the bar
      if (c != kBlue && c != kAmber && c != kRed && c != empty) continue;  // frame, marks
      if (order.isEmpty() || order.last() != c) {
        order << c;
        widths << 0;
      }
      ++widths.last();
    }
    QCOMPARE(order, (QList<QColor>{kBlue, kAmber, kRed, empty}));
    // 74, 6 and 5 minutes (the marks cover a pixel or two of each).
    QVERIFY2(widths[0] > 10 * widths[1] && widths[1] > widths[2] && widths[2] > 0,
             qPrintable(QString("%1 %2 %3").arg(widths[0]).arg(widths[1]).arg(widths[2])));
  }
};

QTEST_MAIN(CSizeRangeTest)
#include "CSizeRangeTest.moc"
