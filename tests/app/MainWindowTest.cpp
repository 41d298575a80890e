// SPDX-License-Identifier: GPL-2.0-or-later
// The main window on the offscreen platform, driven through the slots its
// dialog, buttons, track and drops call, with the real modules and decoder.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/dialogs/ModuleWindows.h"
#include "app/dialogs/StreamSelectorDialog.h"
#include "app/main/Commands.h"
#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/OpenFileFilters.h"
#include "app/main/Session.h"
#include "app/main/SingleInstance.h"
#include "app/pages/CdMakerPage.h"
#include "app/pages/RipOptionsPage.h"
#include "app/player/MovieTime.h"
#include "app/player/PlayerPage.h"
#include "app/widgets/CommandToolbar.h"
#include "app/widgets/CustomiseToolbarDialog.h"
#include "app/widgets/SkinnedFrame.h"
#include "app/widgets/TrayController.h"
#include "base/StringTable.h"
#include "tests/app/AltKeys.h"
#include "tests/app/PictureFixture.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

using brivane::app::GuiMessageSink;
using brivane::app::MainWindow;

namespace {

QString fixture(const char* name) {
  return QString::fromStdString(brivane::test::fixtureDir()) + name;
}

// seconds of silent CD audio, as a burn list takes it.
std::string writeSilentWav(const std::string& path, uint32_t seconds) {
  const uint32_t bytes = 44100 * 4 * seconds;
  std::ofstream out(path, std::ios::binary);
  auto le = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.put(static_cast<char>(value >> (8 * i)));
  };
  out << "RIFF";
  le(36 + bytes, 4);
  out << "WAVEfmt ";
  le(16, 4);
  le(1, 2);  // PCM
  le(2, 2);
  le(44100, 4);
  le(44100 * 4, 4);
  le(4, 2);
  le(16, 2);
  out << "data";
  le(bytes, 4);
  out << std::string(bytes, '\0');
  return path;
}

}  // namespace

class MainWindowTest : public QObject, brivane::test::WindowFixture {
  Q_OBJECT

  brivane::Player& player() { return m_session->player(); }
  brivane::app::PlayerPage& page() { return *m_window->playerPage(); }

  // A folder laid out like a disc: file (a path below the root) holds a
  // copy of the fixture named from.
  std::string layOutDisc(const std::string& name, const std::string& file, const char* from) {
    const std::filesystem::path root = m_dir + "/discs/" + name;
    std::filesystem::create_directories((root / file).parent_path());
    std::filesystem::copy_file(fixture(from).toStdString(), root / file,
                               std::filesystem::copy_options::overwrite_existing);
    return root.string();
  }
  // A fresh start on the test's settings: the window closes as on exit, the
  // session goes, and a new one starts with a new window.
  void startWindow(bool trayAvailable) {
    startSession();
    createWindow(trayAvailable);
    showWindow();
  }
  std::string writeMounts(const std::vector<std::string>& lines) {
    const std::string path = m_dir + "/mounts";
    std::ofstream out(path, std::ios::trunc);
    out << "proc /proc proc rw 0 0\n";
    for (const auto& l : lines) out << l << "\n";
    return path;
  }

 private slots:
  void init() {
    setUpWindowFixture("main-window");
    startWindow(false);
  }
  void cleanup() { tearDownWindowFixture(); }

  void opensThroughTheDialogsSlot() {
    const QString movie = fixture("mpeg2-ps.mpg");
    QVERIFY(m_window->openMovieFile(movie));
    QCOMPARE(m_window->windowTitle(), "Korvel Brivane V2.1 - [ " + movie + " ]");
    QCOMPARE(m_window->fromPermille(), 0);
    QCOMPARE(m_window->toPermille(), 1000);
    QCOMPARE(m_session->engine().fromBytes, 0);
    QCOMPARE(m_session->engine().toBytes, player().lengthBytes());
    QVERIFY(m_window->positionTimerActive());
    // The first picture reaches the painter box and stays there once the
    // open has settled: the sound's length is measured without moving it.
    brivane::FrameBuffer first;
    QVERIFY(brivane::test::decodeFixturePicture(first, -1, 1));
    const QImage engine = brivane::test::engineConversion(first);
    const double aspect = m_session->engine().display->displayAspect();
    const auto shownDifference = [&] {
      return brivane::test::meanDifferenceInBox(page().movieBox()->grab().toImage(), engine,
                                                aspect);
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownDifference() >= 0, 30000);
    // Whatever the open sent the video thread has been carried out once it
    // answers a command of its own: a picture that moves has moved by then.
    m_session->player().videoThread()->send(999);
    const double mean = shownDifference();
    QVERIFY2(mean >= 0 && mean < 4.0, qPrintable(QString("mean difference %1").arg(mean)));
    QVERIFY2(m_boxes.isEmpty(), boxesText());

    // A From typed in seconds is found on the sound's time line; the
    // picture shown stays.
    QLineEdit* fromEdit = m_window->ripOptionsPage()->fromEdit();
    fromEdit->setFocus();
    fromEdit->selectAll();
    QTest::keyClicks(fromEdit, "1");
    QTest::keyClick(fromEdit, Qt::Key_Return);
    QVERIFY2(m_boxes.isEmpty(), boxesText());
    QVERIFY(m_session->engine().fromBytes > 0);
    m_session->player().videoThread()->send(999);
    const double afterTyping = shownDifference();
    QVERIFY2(afterTyping >= 0 && afterTyping < 4.0,
             qPrintable(QString("mean difference %1 after typing").arg(afterTyping)));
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
    // The first picture is shown once the reference after it is decoded: the
    // decoder stands past both then, in this short movie at about 150.
    QTRY_VERIFY_WITH_TIMEOUT(player().positionPermille() < 200, 5000);

    // The track seeks where the thumb is let go: the next I picture after it.
    emit page().seekRequested(500);
    QTRY_VERIFY_WITH_TIMEOUT(player().positionPermille() >= 450, 5000);
    QVERIFY(player().positionPermille() < 800);
    QTRY_VERIFY(m_window->playerPage()->timeText() != "0:00:00");
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // The box against the engine's conversion of picture number n of the
  // fixture (1 the first, 50 the last); true when it shows that picture.
  bool boxShows(const QImage& engine) {
    const double mean = brivane::test::meanDifferenceInBox(
        page().movieBox()->grab().toImage(), engine, m_session->engine().display->displayAspect());
    return mean >= 0 && mean < 4.0;
  }
  static QImage fixturePicture(int n) {
    brivane::FrameBuffer picture;
    if (!brivane::test::decodeFixturePicture(picture, -1, n)) return {};
    return brivane::test::engineConversion(picture);
  }

  // Begin and End show the first and the last picture, wherever the movie
  // stood, and so do Home and End on the keyboard.
  void beginAndEndShowTheirPictures() {
    const QImage first = fixturePicture(1), last = fixturePicture(50);
    QVERIFY(!first.isNull() && !last.isNull());
    QVERIFY(m_window->openMovieFile(fixture("mpeg2-ps.mpg")));
    QVERIFY(!boxShows(last));  // the two pictures differ enough to tell
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(first), 5000);
    page().endButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(last), 5000);
    page().beginButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(first), 5000);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(last), 5000);
    QTest::keyClick(m_window.get(), Qt::Key_Home);
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(first), 5000);
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // Full screen and back, by Escape and by a click: the box is back in its
  // place at its size, and the pictures that come reach it.
  void fullScreenAndBack() {
    const QImage first = fixturePicture(1), last = fixturePicture(50);
    QVERIFY(m_window->openMovieFile(fixture("mpeg2-ps.mpg")));
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(first), 5000);
    QWidget* box = page().movieBox();
    QWidget* host = box->parentWidget();
    const QRect docked = box->geometry();
    for (const char* way : {"Escape", "click"}) {
      page().fullScreenButton()->click();
      QVERIFY(page().isFullScreen());
      QVERIFY(box->isWindow());
      QVERIFY(!m_window->isVisible());
      if (QByteArray(way) == "Escape")
        QTest::keyClick(box, Qt::Key_Escape);
      else
        QTest::mouseClick(box, Qt::LeftButton);
      QVERIFY2(!page().isFullScreen(), way);
      QVERIFY2(m_window->isVisible(), way);
      QCOMPARE(box->parentWidget(), host);
      QVERIFY(!box->isWindow());
      QVERIFY2(!(box->windowState() & Qt::WindowFullScreen), way);
      QTRY_COMPARE(box->geometry(), docked);
    }
    page().endButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(last), 5000);
    // F11 goes to full screen and back as well.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_F11);
    QVERIFY(page().isFullScreen());
    QVERIFY(QTest::qWaitForWindowActive(box));
    QTest::keyClick(box, Qt::Key_F11);
    QVERIFY(!page().isFullScreen());
    QTRY_COMPARE(box->geometry(), docked);
  }

  // The player's keys while the window has the focus: Right and Left seek
  // by about 5 s, Space plays and pauses (the button says which), Ctrl+O
  // opens a file. In the From field the same keys edit the text and leave
  // the player alone.
  void playerKeys() {
    QVERIFY(m_window->openMovieFile(QString::fromStdString(brivane::test::sourceDir()) +
                                    "/samples/demo.mpg"));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // 5 s of the 8 s movie, at the next key picture.
    QTest::keyClick(m_window.get(), Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(player().positionPermille() >= 550, 5000);
    QVERIFY(player().positionPermille() < 900);
    QTest::keyClick(m_window.get(), Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(player().positionPermille() < 300, 5000);

    QCOMPARE(page().playButton()->text(), QString("&Play"));
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QVERIFY(player().isPlaying());
    QCOMPARE(page().playButton()->text(), QString("&Pause"));
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QTRY_VERIFY(!player().isPlaying());
    QCOMPARE(page().playButton()->text(), QString("&Play"));

    QLineEdit* from = m_window->ripOptionsPage()->fromEdit();
    from->setFocus();
    from->setText("1:00");
    const int at = player().positionPermille();
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_Space, Qt::Key_End, Qt::Key_Left, Qt::Key_Right})
      QTest::keyClick(from, key);
    QCOMPARE(from->text(), QString(" 1:00"));
    QVERIFY(!player().isPlaying());
    QCOMPARE(player().positionPermille(), at);
    from->setModified(false);

    QString opened;
    QTimer::singleShot(0, m_window.get(), [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      opened = dialog->windowTitle();
      dialog->reject();
    });
    QTest::keyClick(m_window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(opened, QString("Open"));
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // Each Alt key has one owner on each job page, and the keys that clashed
  // reach theirs: Alt+F opens a file (not full screen), Alt+M opens media
  // (not the CD maker), and on the CD maker page Alt+E and Delete delete
  // the selected rows wherever the focus is.
  void oneOwnerPerAltKey() {
    auto* cdMaker = m_window->findChild<brivane::app::CdMakerPage*>();
    QVERIFY(cdMaker);
    for (int shown = 0; shown < 3; ++shown) {
      if (shown == 0) m_window->showRipOptionsPage();
      if (shown == 1) m_window->showOutputStatusPage();
      if (shown == 2) m_window->showCdMakerPage({});
      const brivane::test::AltKeys keys = brivane::test::altKeysOf(m_window.get());
      const QString where = m_window->currentJobPage()->objectName() + ": ";
      QVERIFY2(keys.clashes().isEmpty(), qPrintable(where + keys.clashes().join("; ")));
      QVERIFY2(keys.literalAmpersands.isEmpty(),
               qPrintable(where + keys.literalAmpersands.join("; ")));
    }

    m_window->showRipOptionsPage();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QStringList dialogs;
    const auto answerNextDialog = [&] {
      QTimer::singleShot(0, m_window.get(), [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          dialogs << dialog->metaObject()->className();
          dialog->reject();
        }
      });
    };
    answerNextDialog();
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::AltModifier);
    QCOMPARE(dialogs, QStringList{"QFileDialog"});
    QVERIFY(!page().isFullScreen());
    // No disc: the drive chooser comes up empty.
    m_window->setMountTable(writeMounts({}));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    answerNextDialog();
    QTest::keyClick(m_window.get(), Qt::Key_M, Qt::AltModifier);
    QCOMPARE(dialogs, (QStringList{"QFileDialog", "brivane::app::DriveChooserDialog"}));
    QCOMPARE(m_window->currentJobPage(), m_window->ripOptionsPage());

    m_window->showCdMakerPage({});
    cdMaker->addFiles({writeSilentWav(m_dir + "/a.wav", 4), writeSilentWav(m_dir + "/b.wav", 4),
                       writeSilentWav(m_dir + "/c.wav", 4)});
    auto* list = cdMaker->findChild<QTreeWidget*>("burnList");
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    page().beginButton()->setFocus();
    list->topLevelItem(0)->setSelected(true);
    QTest::keyClick(m_window.get(), Qt::Key_E, Qt::AltModifier);
    QCOMPARE(list->topLevelItemCount(), 2);
    list->topLevelItem(1)->setSelected(true);
    QTest::keyClick(m_window.get(), Qt::Key_Delete);
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(cdMaker->totalSeconds(), 4);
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
    QTest::newRow("DVD image") << "movie.ISO" << QList<bool>{true, true, false};
    QTest::newRow("Video CD image's cue sheet") << "vcd.Cue" << QList<bool>{true, false, true};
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

  // The two-track DVD through the window's own Open: the stream selector
  // comes up, and the track chosen there is the one the engine plays.
  void openBringsUpTheStreamSelector() {
    bool shown = false;
    connect(m_window->moduleWindows(), &brivane::app::ModuleWindows::selectorShown, this,
            [&](brivane::app::StreamSelectorDialog* dialog) {
              QTimer::singleShot(0, dialog, [&, dialog] {
                shown = true;
                // Lines: video heading, rule, video, blank, audio heading,
                // rule, track 0x80, track 0x81.
                const QRect r = dialog->list()->visualItemRect(dialog->list()->item(7));
                QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
              });
            });
    QVERIFY(m_window->openMovieFile(fixture("dvd-two-ac3.vob")));
    QVERIFY(shown);
    QCOMPARE(m_session->engine().audioSubStreamId, 0x81);
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // A second start hands a two-track DVD over to this one. The chooser is
  // answered only once that start has hung up and its connection is gone:
  // the open must not run inside the connection's handler.
  void handOverOpensOutsideTheConnection() {
    const std::string runtime = m_dir + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    brivane::test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
    brivane::app::SingleInstance first;
    QCOMPARE(first.start(QString()), brivane::app::SingleInstance::Role::First);
    connect(&first, &brivane::app::SingleInstance::activationRequested, m_window.get(),
            &MainWindow::activate);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    bool answered = false;
    connect(m_window->moduleWindows(), &brivane::app::ModuleWindows::selectorShown, this,
            [&](brivane::app::StreamSelectorDialog* dialog) {
              QTimer::singleShot(0, dialog, [&, dialog] {
                QVERIFY(QTest::qWaitFor(
                    [&] {
                      return second.state() == QProcess::NotRunning &&
                             first.findChildren<QLocalSocket*>().isEmpty();
                    },
                    10000));
                const QRect r = dialog->list()->visualItemRect(dialog->list()->item(7));
                QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
                answered = true;
              });
            });
    const QString movie = fixture("dvd-two-ac3.vob");
    second.start(QString::fromStdString(brivane::test::binDir()) + "/Brivane", {movie});
    QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
    QTRY_VERIFY(m_window->windowTitle().contains(movie));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(m_session->engine().audioSubStreamId, 0x81);
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // Tools commands that cannot do their work say why: no file manager for
  // the output folder (xdg-open fails as it does where none is installed),
  // and no update address set.
  void toolsCommandsSayWhatFails() {
    const std::filesystem::path bin = m_dir + "/bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    brivane::test::ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    m_session->settings().config.setAudioOutputBase(m_dir + "/out/AudioOut");
    m_window->runCommand(brivane::app::kCmdOpenOutputFolder);
    QTRY_COMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, Box::Warning);
    QVERIFY2(m_boxes[0].text.contains(QString::fromStdString(m_dir + "/out")) &&
                 m_boxes[0].text.contains("no method available"),
             boxesText());

    m_boxes.clear();
    m_window->runCommand(brivane::app::kCmdCheckUpdates);
    QVERIFY2(m_boxes.size() == 1, boxesText());
    QCOMPARE(m_boxes[0].kind, Box::Information);
    QVERIFY2(m_boxes[0].text.startsWith("No address is set for") &&
                 m_boxes[0].text.contains("UpdateDescription"),
             boxesText());
  }

  // The order the user gave the toolbar is in the settings, and the next
  // window starts with it.
  void toolbarOrderSurvivesARestart() {
    QTimer::singleShot(0, m_window.get(), [] {
      auto* dialog =
          qobject_cast<brivane::app::CustomiseToolbarDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      auto* current = dialog->findChild<QListWidget*>(QStringLiteral("currentButtons"));
      current->setCurrentRow(0);  // Open File below the separator
      dialog->moveSelected(1);
      dialog->accept();
    });
    m_window->toolbar()->customise();
    const QString order = m_window->toolbar()->orderText();
    QCOMPARE(order, QStringLiteral("9900010203040506"));

    startWindow(false);
    QCOMPARE(m_window->toolbar()->orderText(), order);
    // A damaged stored text gives the reset order.
    QSettings().setValue("Interface/ToolbarLayout", "0x");
    startWindow(false);
    QCOMPARE(m_window->toolbar()->orderText(), QStringLiteral("0099010203040506"));
  }

  // Each tray menu entry reaches the window's command, from the event loop
  // once the menu's signal has returned: a command may bring a box up.
  void trayMenuEntriesReachTheWindow() {
    using namespace brivane::app;
    startWindow(true);
    TrayController* tray = m_window->tray();
    QVERIFY(m_window->frame()->trayButtonShown());

    tray->sendToTray();
    QVERIFY(!m_window->isVisible());
    tray->menu()->entry(kTrayActivate)->trigger();
    QVERIFY(m_window->isVisible());
    QVERIFY(!tray->iconShown());

    // Options without a movie: the "no movie" warning.
    tray->menu()->entry(kTrayOptions)->trigger();
    QVERIFY2(m_boxes.isEmpty(), boxesText());
    QTRY_VERIFY2(m_boxes.size() == 1, boxesText());
    QCOMPARE(m_boxes[0].text.toStdString(), std::string(brivane::lookupText(291)));
    m_boxes.clear();

    // Open Media with one disc: its movie opens.
    const std::string disc = layOutDisc("vcd", "MPEGAV/AVSEQ01.DAT", "cut-vcd.dat");
    m_window->setMountTable(writeMounts({"/dev/sr0 " + disc + " iso9660 ro 0 0"}));
    tray->menu()->entry(kTrayOpenMedia)->trigger();
    QTRY_VERIFY2(m_window->windowTitle().contains("AVSEQ01.DAT"), boxesText());

    // Exit from the tray closes the window as its close button does.
    tray->sendToTray();
    tray->menu()->entry(kTrayExit)->trigger();
    QTRY_VERIFY(!player().hasMovie());
    QVERIFY(!m_window->isVisible());
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // Open Media: one disc opens at once, several go through the chooser,
  // none says that no movie was found; names match in either case. The
  // engine's own tests hold the rules; here they reach the window.
  void openMediaRules() {
    const std::string vcd = layOutDisc("vcd", "MPEGAV/AVSEQ01.DAT", "cut-vcd.dat");
    const std::string svcd = layOutDisc("svcd", "mpeg2/avseq01.mpg", "svcd.dat");
    const std::string empty = layOutDisc("empty", "MPEGAV/README.TXT", "README.md");

    // A DVD in lower case: the first title set's IFO is what the program
    // hands the modules.
    const std::string dvd = layOutDisc("dvd", "video_ts/vts_01_0.ifo", "dvd-two-ac3.vob");
    m_window->setModuleWindows(nullptr);
    m_window->setMountTable(writeMounts({"/dev/sr0 " + dvd + " udf ro 0 0"}));
    m_window->runCommand(brivane::app::kCmdOpenMedia);
    QVERIFY2(m_window->windowTitle().endsWith(
                 QString::fromStdString(dvd + "/video_ts/vts_01_0.ifo") + " ]"),
             qPrintable(m_window->windowTitle()));

    m_window->setMountTable(writeMounts({"/dev/sr0 " + svcd + " udf ro 0 0"}));
    m_window->runCommand(brivane::app::kCmdOpenMedia);
    QVERIFY2(m_window->windowTitle().endsWith(QString::fromStdString(svcd + "/mpeg2/avseq01.mpg") +
                                              " ]"),
             qPrintable(m_window->windowTitle()));
    QVERIFY2(m_boxes.isEmpty(), boxesText());

    // Two discs: the chooser lists both, the last one chosen; the user takes
    // the first.
    m_window->setMountTable(writeMounts(
        {"/dev/sr0 " + vcd + " iso9660 ro 0 0", "/dev/sr1 " + svcd + " iso9660 ro 0 0"}));
    QStringList listed;
    QTimer::singleShot(0, m_window.get(), [&] {
      auto* box = QApplication::activeModalWidget()->findChild<QComboBox*>();
      QVERIFY(box);
      for (int i = 0; i < box->count(); ++i) listed << box->itemText(i);
      QCOMPARE(box->currentIndex(), 1);
      box->setCurrentIndex(0);
      qobject_cast<QDialog*>(QApplication::activeModalWidget())->accept();
    });
    m_window->runCommand(brivane::app::kCmdOpenMedia);
    QCOMPARE(listed, (QStringList{QString::fromStdString(vcd), QString::fromStdString(svcd)}));
    QVERIFY2(m_window->windowTitle().contains("AVSEQ01.DAT"), qPrintable(m_window->windowTitle()));

    // Cancel leaves the movie as it is.
    QTimer::singleShot(0, m_window.get(),
                       [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
    m_window->runCommand(brivane::app::kCmdOpenMedia);
    QVERIFY(m_window->windowTitle().contains("AVSEQ01.DAT"));
    QVERIFY2(m_boxes.isEmpty(), boxesText());

    // A disc without a movie, and no disc at all (an empty chooser): the
    // "not found" information.
    const QString notFound = QString::fromStdString(brivane::formatText(190, ""));
    m_window->setMountTable(writeMounts({"/dev/sr0 " + empty + " iso9660 ro 0 0"}));
    m_window->runCommand(brivane::app::kCmdOpenMedia);
    m_window->setMountTable(writeMounts({}));
    QTimer::singleShot(0, m_window.get(),
                       [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->accept(); });
    m_window->runCommand(brivane::app::kCmdOpenMedia);
    QVERIFY2(m_boxes.size() == 2, boxesText());
    for (const auto& b : m_boxes) QCOMPARE(b.text, notFound);
  }

  // Without a sound device the movie opens and plays silent. The user hears
  // of it once, in a note that nobody has to answer and that comes over the
  // opened movie.
  void aMissingSoundDeviceIsToldOnce() {
    player().setSoundOutput(brivane::SoundOutput::Auto, "no-such-sound-device");
    QString titleUnderNote;
    m_sink->setShower([&](const Box& box) {
      if (box.kind == Box::Note) titleUnderNote = m_window->windowTitle();
      m_boxes << box;
      return m_answer;
    });
    QVERIFY(m_window->openMovieFile(fixture("mpeg2-ps.mpg")));
    QVERIFY2(m_boxes.isEmpty(), boxesText());
    QTRY_COMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].kind, Box::Note);
    QVERIFY(m_boxes[0].text.startsWith("No sound device could be opened"));
    QVERIFY2(titleUnderNote.contains("mpeg2-ps.mpg"), qPrintable(titleUnderNote));
    QVERIFY(m_window->openMovieFile(fixture("mp2-stereo-48k.mpg")));
    QCoreApplication::processEvents();
    QVERIFY2(m_boxes.size() == 1, boxesText());
    page().playButton()->click();
    QVERIFY(player().isPlaying());
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
