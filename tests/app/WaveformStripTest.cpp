// SPDX-License-Identifier: GPL-2.0-or-later
// The sound's outline under the time track and the In/Out keys, in the
// window on the offscreen platform with the real modules and decoders.
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QWheelEvent>
#include <nlohmann/json.hpp>

#include "app/pages/RipOptionsPage.h"
#include "app/player/PlayerPage.h"
#include "app/player/WaveformStrip.h"
#include "engine/TimeArg.h"
#include "tests/app/WindowFixture.h"

using brivane::app::WaveformStrip;

namespace {

QString demoMovie() {
  return QString::fromStdString(brivane::test::sourceDir()) + "/samples/demo.mpg";
}

// The seconds a From or To field shows.
double fieldSeconds(const QLineEdit* edit) {
  std::string why;
  const std::optional<brivane::TimeArg> t = brivane::parseTimeArg(edit->text().toStdString(), &why);
  return t ? t->seconds : -1.0;
}

}  // namespace

class WaveformStripTest : public QObject, public brivane::test::WindowFixture {
  Q_OBJECT

  brivane::Player& player() { return m_session->player(); }
  brivane::Engine& engine() { return m_session->engine(); }
  WaveformStrip& strip() { return *m_window->playerPage()->waveformStrip(); }
  bool outlineComplete() { return strip().summary() && strip().summary()->complete(); }

 private slots:
  void init() {
    setUpWindowFixture("waveform-strip");
    startSession();
    createWindow();
    showWindow();
  }
  void cleanup() { tearDownWindowFixture(); }

  // The strip's points are the command line's outline of the same movie at
  // as many points as the strip is wide: both are the rip's samples.
  void outlineIsTheCommandLines() {
    QVERIFY(m_window->openMovieFile(demoMovie()));
    QTRY_VERIFY_WITH_TIMEOUT(outlineComplete(), 30000);
    const WaveformStrip::Outline drawn = strip().outline();
    QVERIFY(!drawn.points.empty());
    QVERIFY(std::any_of(drawn.points.begin(), drawn.points.end(),
                        [](const brivane::WavePoint& p) { return p.max - p.min > 1000; }));

    QProcess cli;
    cli.start(QString::fromStdString(brivane::test::binDir()) + "/brivane-cli",
              {"waveform", demoMovie(), "--json", "--points", QString::number(strip().width())});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const auto j = nlohmann::json::parse(cli.readAllStandardOutput().toStdString());
    QCOMPARE(j["samplesPerPoint"].get<uint64_t>(), drawn.framesPerPoint);
    QCOMPARE(j["points"].size(), drawn.points.size());
    for (size_t k = 0; k < drawn.points.size(); ++k) {
      QCOMPARE(j["points"][k][0].get<int>(), int{drawn.points[k].min});
      QCOMPARE(j["points"][k][1].get<int>(), int{drawn.points[k].max});
    }

    // Back to the same movie, the outline is at hand at once.
    const auto kept = strip().summary();
    QVERIFY(m_window->openMovieFile(QString::fromStdString(brivane::test::fixtureDir()) +
                                    "mpeg2-ps.mpg"));
    QVERIFY(m_window->openMovieFile(demoMovie()));
    QCOMPARE(strip().summary(), kept);
  }

  // The wheel zooms about the pointer: the sound under it stays there, down
  // to a bin a column, and back out to the whole sound.
  void wheelZoomsAboutThePointer() {
    QVERIFY(m_window->openMovieFile(demoMovie()));
    QTRY_VERIFY_WITH_TIMEOUT(outlineComplete(), 30000);
    const WaveformStrip::Outline whole = strip().outline();
    const QPointF at(strip().width() / 4.0, strip().height() / 2.0);
    const double under = strip().frameAt(at.x());
    auto wheel = [&](int steps) {
      QWheelEvent e(at, strip().mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&strip(), &e);
    };
    const uint64_t bin = strip().summary()->binFrames();
    wheel(2);
    WaveformStrip::Outline in = strip().outline();
    QVERIFY(in.framesPerPoint < whole.framesPerPoint);
    QVERIFY(in.firstFrame > 0);
    QVERIFY(std::abs(strip().frameAt(at.x()) - under) <= bin);
    QCOMPARE(in.points, strip().summary()->points(in.firstFrame, in.framesPerPoint,
                                                  static_cast<size_t>(strip().width())));
    wheel(30);
    in = strip().outline();
    QCOMPARE(in.framesPerPoint, bin);
    QVERIFY(std::abs(strip().frameAt(at.x()) - under) <= 2 * bin);
    wheel(-40);
    QCOMPARE(strip().outline().firstFrame, uint64_t{0});
    QCOMPARE(strip().outline().points, whole.points);
  }

  // Dragging an edge of the shaded range moves that end of the engine's
  // range to the time let go at.
  void draggingAnEdgeMovesTheRange() {
    QVERIFY(m_window->openMovieFile(demoMovie()));
    QTRY_VERIFY_WITH_TIMEOUT(outlineComplete(), 30000);
    const int64_t length = player().lengthBytes();
    const int y = strip().height() / 2;
    const int right = strip().width() - 1;
    const int to = strip().width() / 2;
    QTest::mousePress(&strip(), Qt::LeftButton, Qt::NoModifier, QPoint(right, y));
    QTest::mouseMove(&strip(), QPoint(to, y));
    QTest::mouseRelease(&strip(), Qt::LeftButton, Qt::NoModifier, QPoint(to, y));
    QVERIFY2(m_boxes.isEmpty(), boxesText());
    const double seconds = strip().frameAt(to) / strip().summary()->rateHz();
    QVERIFY2(std::abs(fieldSeconds(m_window->ripOptionsPage()->toEdit()) - seconds) < 0.002,
             qPrintable(m_window->ripOptionsPage()->toEdit()->text()));
    QVERIFY(engine().toBytes > 0 && engine().toBytes < length);
    QCOMPARE(engine().fromBytes, int64_t{0});
    // Away from both edges a press drags nothing.
    const int64_t toBytes = engine().toBytes;
    QTest::mousePress(&strip(), Qt::LeftButton, Qt::NoModifier, QPoint(to / 2, y));
    QTest::mouseRelease(&strip(), Qt::LeftButton, Qt::NoModifier, QPoint(to / 3, y));
    QCOMPARE(engine().toBytes, toBytes);
  }

  // Another open ends the build of the one before: its outline stops growing.
  void anotherOpenStopsTheBuild() {
    QVERIFY(m_window->openMovieFile(demoMovie()));
    const auto first = strip().summary();
    QVERIFY(first);
    QVERIFY(m_window->openMovieFile(QString::fromStdString(brivane::test::fixtureDir()) +
                                    "mp2-stereo-44k.mpg"));
    QVERIFY(strip().summary() != first);
    const uint64_t framesThen = first->framesReady();
    const bool completeThen = first->complete();
    QTRY_VERIFY_WITH_TIMEOUT(outlineComplete(), 30000);
    QCOMPARE(first->framesReady(), framesThen);
    QCOMPARE(first->complete(), completeThen);
  }

  // I and O take the time being heard (the playback clock since play began at
  // the start), Escape gives the whole movie back.
  void inAndOutMarkTheTimeHeard() {
    QVERIFY(m_window->openMovieFile(demoMovie()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QLineEdit* from = m_window->ripOptionsPage()->fromEdit();
    QLineEdit* to = m_window->ripOptionsPage()->toEdit();
    const int64_t length = player().lengthBytes();

    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(player().clockTenthMs() > 10000, 5000);
    double before = player().clockTenthMs() / 1e4;
    QTest::keyClick(m_window.get(), Qt::Key_I);
    double after = player().clockTenthMs() / 1e4;
    QVERIFY2(fieldSeconds(from) >= before - 0.05 && fieldSeconds(from) <= after + 0.05,
             qPrintable(from->text()));
    QVERIFY(engine().fromBytes > 0);
    QCOMPARE(engine().toBytes, length);

    QTRY_VERIFY_WITH_TIMEOUT(player().clockTenthMs() > 30000, 5000);
    before = player().clockTenthMs() / 1e4;
    QTest::keyClick(m_window.get(), Qt::Key_O);
    after = player().clockTenthMs() / 1e4;
    QVERIFY2(fieldSeconds(to) >= before - 0.05 && fieldSeconds(to) <= after + 0.05,
             qPrintable(to->text()));
    QVERIFY(engine().toBytes > engine().fromBytes);
    QVERIFY(engine().toBytes < length);
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QTRY_VERIFY(!player().isPlaying());
    QVERIFY2(m_boxes.isEmpty(), boxesText());

    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QCOMPARE(engine().fromBytes, int64_t{0});
    QCOMPARE(engine().toBytes, length);
    QCOMPARE(m_window->fromPermille(), 0);
    QCOMPARE(m_window->toPermille(), 1000);
  }
};

QTEST_MAIN(WaveformStripTest)
#include "WaveformStripTest.moc"
