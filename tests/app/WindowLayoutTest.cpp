// SPDX-License-Identifier: GPL-2.0-or-later
// What a desktop program's window is expected to do besides its commands:
// sizes that keep every control readable, a layout and folders that survive
// a restart, an idle picture, a guide behind Help, menu entries that say why
// they are off, and sound tracks named by what they hold.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedLayout>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "app/main/Commands.h"
#include "app/main/MainWindow.h"
#include "app/pages/RipOptionsPage.h"
#include "app/player/IdlePicture.h"
#include "app/player/PlayerPage.h"
#include "app/widgets/TrayController.h"
#include "app/widgets/TrayMenu.h"
#include "tests/app/PictureFixture.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

using brivane::app::MainWindow;

namespace {

QString fixture(const char* name) {
  return QString::fromStdString(brivane::test::fixtureDir()) + name;
}

// Runs fn on the next modal dialog (or pop-up menu) once it is up.
template <class Widget>
void onNextModal(QObject* context, std::function<void(Widget*)> fn) {
  auto* timer = new QTimer(context);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, context, [timer, fn] {
    // A pop-up left over from an earlier case (a tooltip, say) must not hide
    // the dialog that is waiting: look at both.
    auto* w = qobject_cast<Widget*>(QApplication::activeModalWidget());
    if (!w) w = qobject_cast<Widget*>(QApplication::activePopupWidget());
    if (w) {
      timer->deleteLater();
      timer->stop();
      fn(w);
    }
  });
  timer->start();
}

// Drags the splitter's handle by dy pixels, as a mouse would.
void dragHandle(QSplitter* splitter, int dy) {
  QSplitterHandle* handle = splitter->handle(1);
  const QPoint from = handle->rect().center();
  const QPoint to = from + QPoint(0, dy);
  auto send = [handle](QEvent::Type type, QPoint at, Qt::MouseButton button,
                       Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, handle->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

class WindowLayoutTest : public QObject, brivane::test::WindowFixture {
  Q_OBJECT

  brivane::app::PlayerPage& page() { return *m_window->playerPage(); }
  void restart() {
    startSession();
    createWindow();
    m_window->show();
  }

 private slots:
  void init() {
    setUpWindowFixture("window-layout");
    startSession();
    createWindow();
  }
  void cleanup() { tearDownWindowFixture(); }

  // The window cannot be made smaller than 640 x 480, and at that size every
  // button still shows its whole text; the movie box gives way first.
  void smallestWindowKeepsEveryButtonReadable() {
    m_window->show();
    m_window->resize(200, 150);
    QCOMPARE(m_window->size(), QSize(640, 480));
    QTRY_COMPARE(m_window->centralWidget()->size(), m_window->size());
    for (int page = 0; page < 3; ++page) {
      if (page == 0) m_window->showRipOptionsPage();
      if (page == 1) m_window->showOutputStatusPage();
      if (page == 2) m_window->showCdMakerPage({});
      QCoreApplication::processEvents();
      for (QAbstractButton* b : m_window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(m_window.get()) || b->text().isEmpty()) continue;
        const QString what = QString("page %1, \"%2\": %3 x %4 for %5 x %6")
                                 .arg(page)
                                 .arg(b->text())
                                 .arg(b->width())
                                 .arg(b->height())
                                 .arg(b->minimumSizeHint().width())
                                 .arg(b->minimumSizeHint().height());
        QVERIFY2(b->width() >= b->minimumSizeHint().width() &&
                     b->height() >= b->minimumSizeHint().height(),
                 qPrintable(what));
      }
    }
    QVERIFY(page().movieBox()->height() >= 90);
  }

  // Spare height goes to the movie: the rip options page gets what it needs
  // and no more, on a large screen too. The CD maker's list takes the height
  // the user drags the splitter to.
  void movieBoxTakesTheSpareHeight() {
    m_window->show();
    m_window->resize(1280, 1024);
    QTRY_COMPARE(m_window->centralWidget()->height(), 1024);
    QWidget* rip = m_window->ripOptionsPage();
    QVERIFY2(page().jobPageFrame()->height() - rip->sizeHint().height() <= 8,
             qPrintable(QString("job pages %1 high for a page of %2")
                            .arg(page().jobPageFrame()->height())
                            .arg(rip->sizeHint().height())));
    QVERIFY2(page().movieBox()->height() > 1024 / 2,
             qPrintable(QString::number(page().movieBox()->height())));

    m_window->showCdMakerPage({});
    QCoreApplication::processEvents();
    const int before = page().jobPageFrame()->height();
    dragHandle(page().splitter(), -150);
    QCOMPARE(page().jobPageFrame()->height(), before + 150);
    // Back on the rip options page the list's room goes back to the movie.
    m_window->showRipOptionsPage();
    QTRY_VERIFY2(page().jobPageFrame()->height() - rip->sizeHint().height() <= 8,
                 qPrintable(QString("job pages %1 high for a page of %2, max %3")
                                .arg(page().jobPageFrame()->height())
                                .arg(rip->sizeHint().height())
                                .arg(page().jobPageFrame()->maximumHeight())));
  }

  // Size and place, the CD maker's height and the folders of both file
  // dialogs are where the user left them when the program starts again.
  void layoutAndFoldersSurviveARestart() {
    m_window->show();
    m_window->setGeometry(QRect(QPoint(40, 30), QSize(1000, 760)));
    QTRY_COMPARE(m_window->centralWidget()->height(), 760);
    m_window->showCdMakerPage({});
    QCoreApplication::processEvents();
    dragHandle(page().splitter(), -120);
    const int paneHeight = page().jobPageFrame()->height();

    // Open File in the fixtures' folder, and the CD maker's Add in another.
    onNextModal<QFileDialog>(this, [](QFileDialog* d) {
      d->selectFile(fixture("mpeg2-ps.mpg"));
      static_cast<QDialog*>(d)->accept();
    });
    m_window->runCommand(brivane::app::kCmdOpenFile);
    QVERIFY(m_session->player().hasMovie());
    const std::string songs = m_dir + "/songs";
    std::filesystem::create_directories(songs);
    std::ofstream(songs + "/song.wav") << "not a sound";
    onNextModal<QFileDialog>(this, [&](QFileDialog* d) {
      d->selectFile(QString::fromStdString(songs + "/song.wav"));
      static_cast<QDialog*>(d)->accept();
    });
    m_window->currentJobPage()->findChild<QPushButton*>("add")->click();

    restart();
    QTRY_COMPARE(m_window->size(), QSize(1000, 760));
    // The offscreen platform draws a frame of a few pixels around windows.
    QVERIFY2((m_window->pos() - QPoint(40, 30)).manhattanLength() <= 4,
             qPrintable(QString("at %1,%2").arg(m_window->pos().x()).arg(m_window->pos().y())));
    m_window->showCdMakerPage({});
    QTRY_COMPARE(page().jobPageFrame()->height(), paneHeight);

    QString movieFolder, songFolder;
    onNextModal<QFileDialog>(this, [&](QFileDialog* d) {
      movieFolder = d->directory().absolutePath();
      d->reject();
    });
    m_window->runCommand(brivane::app::kCmdOpenFile);
    onNextModal<QFileDialog>(this, [&](QFileDialog* d) {
      songFolder = d->directory().absolutePath();
      d->reject();
    });
    m_window->currentJobPage()->findChild<QPushButton*>("add")->click();
    QCOMPARE(movieFolder, QDir(fixture("")).absolutePath());
    QCOMPARE(songFolder, QString::fromStdString(songs));

    // A folder that has gone since: the dialog starts in what is left of it.
    std::filesystem::remove_all(songs);
    onNextModal<QFileDialog>(this, [&](QFileDialog* d) {
      songFolder = d->directory().absolutePath();
      d->reject();
    });
    m_window->currentJobPage()->findChild<QPushButton*>("add")->click();
    QCOMPARE(songFolder, QString::fromStdString(m_dir));
  }

  // No movie: the idle picture; a movie: its picture; a failed open, which
  // leaves no movie: the idle picture again.
  void idlePictureOnlyWithoutAMovie() {
    m_window->show();
    QWidget* box = page().movieBox();
    QTRY_VERIFY(brivane::app::movieBoxShowsIdlePicture(box));
    const QImage idle = box->grab().toImage();
    QVERIFY(brivane::test::countColour(idle, idle.rect(), Qt::black) <
            idle.width() * idle.height());

    QVERIFY(m_window->openMovieFile(fixture("mpeg2-ps.mpg")));
    QTRY_VERIFY(!brivane::app::movieBoxShowsIdlePicture(box));
    QVERIFY(!m_window->openMovieFile(fixture("README.md")));
    QVERIFY(!m_session->player().hasMovie());
    QTRY_VERIFY(brivane::app::movieBoxShowsIdlePicture(box));
  }

  // Entries whose address is not set are grey and say where to set it; set,
  // they work.
  void addressEntriesWithoutAnAddressAreOff() {
    using namespace brivane::app;
    m_window->show();
    struct Entry {
      int menu;
      int command;
      const char* key;
    };
    const Entry entries[] = {{kCmdWebLinks, kCmdHomePage, "HomePage"},
                             {kCmdWebLinks, kCmdSupport, "SupportPage"},
                             {kCmdTools, kCmdCheckUpdates, "UpdateDescription"}};
    auto states = [&] {
      QMap<int, QPair<bool, QString>> seen;
      for (int menu : {kCmdWebLinks, kCmdTools}) {
        onNextModal<QMenu>(this, [&](QMenu* m) {
          for (QAction* a : m->actions())
            if (!a->isSeparator()) seen[a->data().toInt()] = {a->isEnabled(), a->toolTip()};
          m->close();
        });
        m_window->runCommand(menu);
      }
      return seen;
    };
    auto seen = states();
    for (const Entry& e : entries) {
      QVERIFY2(seen.contains(e.command), e.key);
      QVERIFY2(!seen[e.command].first, e.key);
      QVERIFY2(seen[e.command].second.contains(e.key), qPrintable(seen[e.command].second));
    }
    QVERIFY(seen[kCmdAbout].first);
    QVERIFY(seen[kCmdOpenOutputFolder].first);

    QSettings settings;
    settings.setValue("Addresses/HomePage", "http://127.0.0.1:9/");
    settings.setValue("Addresses/SupportPage", "http://127.0.0.1:9/support");
    settings.setValue("Addresses/UpdateDescription", "http://127.0.0.1:9/update.ini");
    settings.sync();
    seen = states();
    for (const Entry& e : entries) QVERIFY2(seen[e.command].first, e.key);

    // The tray menu looks again each time it opens.
    TrayMenu* tray = m_window->tray()->menu();
    QMetaObject::invokeMethod(tray, "aboutToShow");
    QVERIFY(tray->entry(kTrayHomePage)->isEnabled());
    settings.remove("Addresses/HomePage");
    settings.sync();
    QMetaObject::invokeMethod(tray, "aboutToShow");
    QVERIFY(!tray->entry(kTrayHomePage)->isEnabled());
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // Help opens our guide through the desktop: beside the program first; when
  // there is none, the user is told where it was looked for.
  void helpOpensTheGuide() {
    const std::string bin = m_dir + "/bin";
    std::filesystem::create_directories(bin);
    const std::string opened = m_dir + "/opened";
    {
      std::ofstream script(bin + "/xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened << ".part'\nmv '" << opened
             << ".part' '" << opened << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    brivane::test::ScopedEnv path("PATH", bin + ":" + qEnvironmentVariable("PATH").toStdString());

    m_window->runCommand(brivane::app::kCmdHelp);
    QVERIFY2(m_boxes.size() == 1, boxesText());
    QVERIFY2(m_boxes[0].text.contains(QString::fromStdString(m_dir + "/guide/index.html")),
             boxesText());
    QVERIFY(!std::filesystem::exists(opened));
    m_boxes.clear();

    std::filesystem::create_directories(m_dir + "/guide");
    std::ofstream(m_dir + "/guide/index.html") << "<html></html>\n";
    m_window->runCommand(brivane::app::kCmdHelp);
    QTRY_VERIFY(std::filesystem::exists(opened));
    std::ifstream in(opened);
    std::string line;
    std::getline(in, line);
    QCOMPARE(QString::fromStdString(line), QString::fromStdString(m_dir + "/guide/index.html"));
    QVERIFY2(m_boxes.isEmpty(), boxesText());
  }

  // The track list names each track by what its first frame header says
  // (as ffprobe reads the fixtures), with its number when there is a choice.
  void soundTracksNamedByWhatTheyHold_data() {
    QTest::addColumn<QString>("movie");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("Video CD: one MPEG audio track")
        << "cut-vcd.dat" << QStringList{"MPEG audio layer II stereo, 224 kbit/s"};
    QTest::newRow("mono at 32 kHz")
        << "mp2-mono-32k.mpg" << QStringList{"MPEG audio layer II mono, 64 kbit/s"};
    QTest::newRow("two MPEG audio tracks")
        << "two-mpa.mpg"
        << QStringList{"MPEG audio layer II stereo, 192 kbit/s (track 0xC0)",
                       "MPEG audio layer II stereo, 192 kbit/s (track 0xC1)"};
    QTest::newRow("DVD: stereo and 5.1 AC-3")
        << "dvd-two-ac3.vob"
        << QStringList{"AC-3 stereo, 192 kbit/s (track 0x80)", "AC-3 5.1, 384 kbit/s (track 0x81)"};
  }
  void soundTracksNamedByWhatTheyHold() {
    QFETCH(QString, movie);
    QFETCH(QStringList, names);
    m_window->setModuleWindows(nullptr);
    QVERIFY2(m_window->openMovieFile(fixture(qPrintable(movie))), boxesText());
    QComboBox* tracks = m_window->ripOptionsPage()->soundTrackCombo();
    QStringList shown;
    for (int i = 0; i < tracks->count(); ++i) shown << tracks->itemText(i);
    QCOMPARE(shown, names);
  }
};

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
