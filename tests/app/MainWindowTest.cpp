// SPDX-License-Identifier: GPL-2.0-or-later
// The main window on the offscreen platform, driven through the slots its
// dialog, buttons, track and drops call, with the real modules and decoder.
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/OpenFileFilters.h"
#include "app/main/Session.h"
#include "app/player/MovieTime.h"
#include "app/player/PlayerPage.h"
#include "engine/StringTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

using brivane::app::GuiMessageSink;
using brivane::app::MainWindow;

namespace {

QString fixture(const char* name) {
  return QString::fromStdString(brivane::test::fixtureDir()) + name;
}

bool anyColour(const QImage& image) {
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (qGray(image.pixel(x, y)) > 16) return true;
  return false;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  std::string m_dir;
  std::unique_ptr<brivane::test::ScopedEnv> m_config;
  std::unique_ptr<GuiMessageSink> m_sink;
  std::unique_ptr<brivane::app::Session> m_session;
  std::unique_ptr<MainWindow> m_window;
  QList<GuiMessageSink::Box> m_boxes;
  bool m_answer = false;
  bool m_shownOnWindowThread = true;

  brivane::Player& player() { return m_session->player(); }
  QByteArray boxesText() const {
    QStringList texts;
    for (const auto& b : m_boxes) texts << b.caption + ": " + b.text;
    return texts.join(" | ").toUtf8();
  }
  brivane::app::PlayerPage& page() { return *m_window->playerPage(); }

 private slots:
  void init() {
    m_dir = brivane::test::freshTempDir("main-window");
    m_config = std::make_unique<brivane::test::ScopedEnv>("XDG_CONFIG_HOME", m_dir + "/config");
    m_sink = std::make_unique<GuiMessageSink>();
    m_boxes.clear();
    m_answer = false;
    m_shownOnWindowThread = true;
    m_sink->setShower([this](const GuiMessageSink::Box& box) {
      m_shownOnWindowThread = m_shownOnWindowThread && QThread::currentThread() == qApp->thread();
      m_boxes << box;
      return m_answer;
    });
    m_session = std::make_unique<brivane::app::Session>();
    std::string why;
    QVERIFY2(m_session->startUp({m_dir, brivane::test::binDir()}, &why), why.c_str());
    // No test needs a sound card: the sound is timed by the null device.
    player().setSoundOutput(brivane::SoundOutput::Null);
    m_window = std::make_unique<MainWindow>(*m_session, nullptr, false);
    m_window->resize(900, 700);
    m_window->show();
  }
  void cleanup() {
    if (m_window) m_window->closeWithoutAsking();
    m_window.reset();
    m_session.reset();
    m_sink.reset();
    m_config.reset();
  }

  void opensThroughTheDialogsSlot() {
    const QString movie = fixture("mpeg2-ps.mpg");
    QVERIFY(m_window->openMovieFile(movie));
    QCOMPARE(m_window->windowTitle(), "Korvel Brivane V2.1 - [ " + movie + " ]");
    QCOMPARE(m_window->fromPermille(), 0);
    QCOMPARE(m_window->toPermille(), 1000);
    QCOMPARE(m_session->engine().fromBytes, 0);
    QCOMPARE(m_session->engine().toBytes, player().lengthBytes());
    QVERIFY(m_window->positionTimerActive());
    // The first picture reaches the painter box.
    QTRY_VERIFY_WITH_TIMEOUT(anyColour(page().movieBox()->grab().toImage()), 5000);
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // A missing file keeps the movie that was open; a file no module reads
  // leaves the "no movie" state, in which nothing reaches the old movie.
  void failedOpens() {
    const QString movie = fixture("mpeg2-ps.mpg");
    QVERIFY(m_window->openMovieFile(movie));
    QVERIFY(!m_window->openMovieFile(fixture("no-such-movie.mpg")));
    QVERIFY2(m_boxes.size() == 1, boxesText());
    QCOMPARE(m_boxes[0].kind, GuiMessageSink::Box::Information);
    QVERIFY(m_boxes[0].text.contains("no-such-movie.mpg was not found"));
    QVERIFY(m_window->windowTitle().contains(movie));
    QVERIFY(player().hasMovie());

    m_boxes.clear();
    QVERIFY(!m_window->openMovieFile(fixture("README.md")));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_window->windowTitle(), QString("Korvel Brivane V2.1"));
    QVERIFY(!player().hasMovie());
    QVERIFY(!m_window->positionTimerActive());
    m_boxes.clear();
    for (QPushButton* b :
         {page().beginButton(), page().playButton(), page().stopButton(), page().endButton()})
      b->click();
    emit page().seekRequested(500);
    m_window->updatePosition();
    QVERIFY(m_boxes.isEmpty());  // the buttons do nothing without a movie
    QCOMPARE(page().timeTrack()->value(), 0);
  }

  void buttonsDriveThePlayer() {
    QVERIFY(m_window->openMovieFile(fixture("mpeg2-ps.mpg")));
    page().playButton()->click();
    QVERIFY(player().isPlaying());
    page().stopButton()->click();
    QTRY_VERIFY(!player().isPlaying());

    page().endButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(player().positionPermille() > 800, 5000);
    m_window->updatePosition();
    QVERIFY(page().timeTrack()->value() > 800);
    page().beginButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(player().positionPermille() < 100, 5000);

    // The track seeks where the thumb is let go: the next I picture after it.
    emit page().seekRequested(500);
    QTRY_VERIFY_WITH_TIMEOUT(player().positionPermille() >= 450, 5000);
    QVERIFY(player().positionPermille() < 800);
    QTRY_VERIFY(m_window->playerPage()->timeText() != "0:00:00");
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  void playAtTheEndDoesNothing() {
    QVERIFY(m_window->openMovieFile(fixture("mpeg2-ps.mpg")));
    page().timeTrack()->blockSignals(true);
    page().timeTrack()->setValue(1000);
    page().timeTrack()->blockSignals(false);
    page().playButton()->click();
    QVERIFY(!player().isPlaying());
  }

  void dropOpensTheFile() {
    const QString movie = fixture("mpeg2-ps.mpg");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(movie)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &drop);
    QTRY_VERIFY(player().hasMovie());
    QVERIFY(m_window->windowTitle().contains(movie));
  }

  // A box asked for on another thread is shown on the window thread; a
  // question waits there for its answer.
  void boxesFromOtherThreads() {
    m_answer = true;
    bool answer = false;
    std::thread worker([&] {
      brivane::platform::userMessages().warning("from the worker");
      answer = brivane::platform::userMessages().question("go on?");
    });
    QTRY_COMPARE(m_boxes.size(), 2);
    worker.join();
    QVERIFY(answer);
    QVERIFY(m_shownOnWindowThread);
    QCOMPARE(m_boxes[0].caption, QString("Brivane Warning"));
    QCOMPARE(m_boxes[1].caption, QString("Brivane Question"));
  }

  // While a rip runs the engine refuses to play: the window offers to
  // cancel the rip instead, and closing asks first.
  void ripRunningOffersToCancel() {
    QVERIFY(m_window->openMovieFile(QString::fromStdString(brivane::test::sourceDir()) +
                                    "/samples/demo.mpg"));
    m_session->settings().config.setAudioOutputBase(m_dir + "/rip/AudioOut");
    std::filesystem::create_directories(m_dir + "/rip");
    QVERIFY(m_window->startRip(brivane::rip::RipKind::Wav));
    if (!m_window->ripRunner().running()) QSKIP("the rip ended before it could be interrupted");
    m_answer = false;  // "cancel the rip?" No
    m_window->close();
    QVERIFY(m_window->isVisible());
    QVERIFY2(m_boxes.size() == 1, boxesText());
    QCOMPARE(m_boxes[0].kind, GuiMessageSink::Box::Question);
    m_answer = true;  // Yes
    page().playButton()->click();
    QVERIFY2(m_boxes.size() >= 2, boxesText());
    QCOMPARE(m_boxes[1].kind, GuiMessageSink::Box::Question);
    QVERIFY(!m_window->ripRunner().running());
    m_boxes.clear();
    // What was written stays a valid WAV file.
    const auto& files = m_window->ripRunner().job()->filesWritten();
    for (const std::string& f : files) QVERIFY(std::filesystem::file_size(f) >= 44);
    page().playButton()->click();
    QVERIFY(player().isPlaying());
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  void openFileFilters_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<bool>>("inFilter");  // all, DVD, VCD
    QTest::newRow("DVD file in capitals") << "VTS_01_1.VOB" << QList<bool>{true, true, false};
    QTest::newRow("DVD information file") << "vts_01_0.ifo" << QList<bool>{true, true, false};
    QTest::newRow("Video CD track") << "AVSEQ01.DAT" << QList<bool>{true, false, true};
    QTest::newRow("program stream .mpg") << "film.MPG" << QList<bool>{true, false, false};
    QTest::newRow("program stream .m2p") << "film.m2p" << QList<bool>{true, false, false};
    QTest::newRow("mixed case .Mpeg") << "clip.Mpeg" << QList<bool>{true, false, true};
    QTest::newRow("not a movie") << "notes.txt" << QList<bool>{false, false, false};
  }
  void openFileFilters() {
    QFETCH(QString, name);
    QFETCH(QList<bool>, inFilter);
    const QStringList filters = brivane::app::openFileNameFilters();
    QCOMPARE(filters.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(brivane::app::matchesOpenFileFilter(name, i), inFilter[i]);
      // The patterns the dialog gets say the same.
      const QString patterns = filters[i].section('(', -1).chopped(1);
      QCOMPARE(QDir::match(patterns.split(' '), name), inFilter[i]);
    }
  }

  void movieTimes_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0:00:00";
    QTest::newRow("minutes and seconds get two digits") << qint64(3909000) << "1:05:09";
    QTest::newRow("a second is not rounded up") << qint64(59999) << "0:00:59";
    QTest::newRow("hours are not padded") << qint64(36000000) << "10:00:00";
  }
  void movieTimes() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(brivane::app::formatMovieTime(ms), text);
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
