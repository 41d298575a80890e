// SPDX-License-Identifier: GPL-2.0-or-later
// What a desktop program's window is expected to do besides its commands:
// sound tracks named by what they hold.
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "app/main/MainWindow.h"
#include "app/pages/RipOptionsPage.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/TestPaths.h"

namespace {

QString fixture(const char* name) {
  return QString::fromStdString(brivane::test::fixtureDir()) + name;
}

}  // namespace

class WindowLayoutTest : public QObject, brivane::test::WindowFixture {
  Q_OBJECT

 private slots:
  void init() {
    setUpWindowFixture("window-layout");
    startSession();
    createWindow();
  }
  void cleanup() { tearDownWindowFixture(); }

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
