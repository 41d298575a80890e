// SPDX-License-Identifier: GPL-2.0-or-later
// The capacity meter's bar: which zone colours it, up to where, as computed
// and as painted.
#include <QTest>

#include "app/widgets/CapacityMeter.h"

using brivane::app::CapacityMeter;

namespace {

const QColor kBlue(35, 126, 216), kAmber(247, 200, 10), kRed(218, 17, 5);

// A CD's meter: 90 minutes, zones from 0, 74 and 80 (added out of order, as
// nothing says a caller adds them sorted).
void setUpCd(CapacityMeter& meter) {
  meter.setMaximum(90);
  meter.setUnit("Min");
  meter.addZone(80, kRed);
  meter.addZone(0, kBlue);
  meter.addZone(74, kAmber);
  meter.addMark(74, kAmber, false);
  meter.addMark(80, kRed, true);
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<CapacityMeter::Span>)

class CapacityMeterTest : public QObject {
  Q_OBJECT

 private slots:
  void zones_data() {
    using Spans = std::vector<CapacityMeter::Span>;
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
    QFETCH(std::vector<CapacityMeter::Span>, spans);
    CapacityMeter meter;
    setUpCd(meter);
    meter.setValue(value);
    QCOMPARE(meter.filledSpans(), spans);
  }

  void barBelowTheFirstZoneTakesTheHighlight() {
    CapacityMeter meter;
    meter.setMaximum(90);
    meter.addZone(50, kRed);
    meter.setValue(60);
    const auto spans = meter.filledSpans();
    QCOMPARE(spans.size(), size_t{2});
    QCOMPARE(spans[0].colour, meter.palette().color(QPalette::Highlight));
    QCOMPARE(spans[1], (CapacityMeter::Span{50, 60, kRed}));
  }

  // The painted bar shows the zone colours where the spans say, and the
  // background beyond the value.
  void paintsTheZones() {
    CapacityMeter meter;
    setUpCd(meter);
    meter.setValue(85);
    meter.resize(500, meter.sizeHint().height());
    const QImage image = meter.grab().toImage();
    const int y = 8;  // inside the bar
    auto colourNear = [&](double fraction) {
      // The bar spans the widget less its margins: look well inside a zone.
      return QColor(image.pixel(static_cast<int>(image.width() * fraction), y));
    };
    QCOMPARE(colourNear(0.30), kBlue);
    QCOMPARE(colourNear(0.81), kAmber);
    QCOMPARE(colourNear(0.876), kRed);
    QCOMPARE(colourNear(0.93), meter.palette().color(QPalette::Base));
  }
};

QTEST_MAIN(CapacityMeterTest)
#include "CapacityMeterTest.moc"
