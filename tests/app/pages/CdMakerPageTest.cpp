// SPDX-License-Identifier: GPL-2.0-or-later
// The CD maker page through its buttons, on the real burning library: files
// added and deleted with their times, the preview, and burns to a CD image
// that cdrdao reads back.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/pages/CdMakerPage.h"
#include "app/widgets/CSizeRange.h"
#include "tests/app/AltKeys.h"
#include "tests/burner/BurnerTestFiles.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TestPaths.h"

using brivane::app::CdMakerPage;
using namespace brivane::test;

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// seconds of 44.1 kHz 16-bit stereo, different in every sample.
std::string writeWav(const std::string& path, int seconds, uint32_t seed = 0) {
  writeBytes(path, wavFile({}, rampStereo(int64_t{44100} * seconds, seed)));
  return path;
}

QTreeWidget* list(CdMakerPage& page) { return page.findChild<QTreeWidget*>("burnList"); }
QPushButton* button(CdMakerPage& page, const char* name) {
  return page.findChild<QPushButton*>(name);
}
// The Alt keys need the page's window to have the focus.
void showActive(CdMakerPage& page) {
  page.show();
  page.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&page));
}

QString playTime(CdMakerPage& page) { return page.findChild<QLabel*>("playTime")->text(); }

// What the burn dialog showed, and the decode errors the page put over it.
struct BurnSeen {
  QString status;
  QStringList errorBoxes;
  bool boxesOnUiThread = true;
  QStringList keyFaults;  // Alt keys claimed twice, labels showing their '&'
};

// Answers the burn dialog the page opens: the image target at cue, Burn,
// wait for the job, Close. Errors arrive while the dialog is up; the boxes
// go with it, so they are collected before it closes.
void answerBurnDialog(const QString& cue, BurnSeen* seen, int expectErrors = 0) {
  QTimer::singleShot(0, [=] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog);
    const AltKeys keys = altKeysOf(dialog);
    seen->keyFaults = keys.clashes() + keys.literalAmpersands;
    auto* target = dialog->findChild<QComboBox*>("target");
    target->setCurrentIndex(target->count() - 1);  // the image file, listed last
    dialog->findChild<QLineEdit*>("imagePath")->setText(cue);
    auto* burn = dialog->findChild<QPushButton*>("burn");
    burn->click();
    QVERIFY(QTest::qWaitFor([&] { return burn->isEnabled(); }, 30000));
    auto errorBoxes = [] {
      QList<QMessageBox*> boxes;
      for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "decodeError")
          boxes << box;
      return boxes;
    };
    QVERIFY(QTest::qWaitFor([&] { return errorBoxes().size() >= expectErrors; }, 5000));
    for (QMessageBox* box : errorBoxes()) {
      seen->errorBoxes << box->windowTitle() + "|" + box->text();
      if (box->thread() != QApplication::instance()->thread()) seen->boxesOnUiThread = false;
    }
    seen->status = dialog->findChild<QLabel*>("status")->text();
    dialog->findChild<QPushButton*>("cancel")->click();
  });
}

}  // namespace

class CdMakerPageTest : public QObject {
  Q_OBJECT

 private slots:
  // Add through the file dialog, the time texts, the total and the meter; a
  // file that is not sound is refused with a message instead of listed.
  void addListsFilesWithTheirTimes() {
    const std::string dir = freshTempDir("cdpage");
    // 205 s of 8-bit mono at 8 kHz: 3:25 of CD audio from a small file.
    const std::string song = dir + "/song.wav";
    writeBytes(song, wavFile({.channels = 1, .rate = 8000, .bits = 8},
                             std::vector<uint8_t>(205 * 8000, 128)));
    writeBytes(dir + "/fake.mp3", std::vector<uint8_t>(4000, 'x'));
    RecordingMessageSink messages;
    ScopedMessageSink installed(messages);
    CdMakerPage page;
    page.show();
    QCOMPARE(playTime(page), QString("00:00:00 Min"));
    QVERIFY(!button(page, "burnCd")->isEnabled());

    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      dialog->selectFile(QString::fromStdString(song));
      static_cast<QDialog*>(dialog)->accept();
    });
    button(page, "add")->click();
    QCOMPARE(list(page)->topLevelItemCount(), 1);
    QCOMPARE(list(page)->topLevelItem(0)->text(0), QString::fromStdString(song));
    QCOMPARE(list(page)->topLevelItem(0)->text(1), QString("00:03:25 Min"));
    QCOMPARE(playTime(page), QString("00:03:25 Min"));
    QCOMPARE(page.meter()->value(), 3);
    QVERIFY(button(page, "burnCd")->isEnabled());

    // A rip for burning hands over what it wrote, good or not; a file listed
    // already keeps its one row.
    QCOMPARE(page.addFiles({song, dir + "/fake.mp3"}), 1);
    QCOMPARE(list(page)->topLevelItemCount(), 1);
    QCOMPARE(page.totalSeconds(), 205);
    QCOMPARE(playTime(page), QString("00:03:25 Min"));
    const auto warnings = messages.texts(RecordingMessageSink::Kind::Warning);
    QCOMPARE(warnings.size(), size_t{1});
    QVERIFY(warnings[0].find(dir + "/fake.mp3") != std::string::npos);
  }

  // Delete (by its Alt key) leaves the total of the rows that remain, and
  // later adds count on from there.
  void deleteKeepsTheTotalOfTheRemainingRows() {
    const std::string dir = freshTempDir("cdpage");
    CdMakerPage page;
    showActive(page);
    page.addFiles(
        {writeWav(dir + "/a.wav", 3), writeWav(dir + "/b.wav", 5), writeWav(dir + "/c.wav", 7)});
    QCOMPARE(page.totalSeconds(), 15);
    list(page)->topLevelItem(1)->setSelected(true);
    QTest::keyClick(&page, Qt::Key_E, Qt::AltModifier);
    QCOMPARE(list(page)->topLevelItemCount(), 2);
    QCOMPARE(page.totalSeconds(), 10);
    QCOMPARE(playTime(page), QString("00:00:10 Min"));
    page.addFiles({dir + "/b.wav"});
    QCOMPARE(page.totalSeconds(), 15);
    list(page)->selectAll();
    button(page, "delete")->click();
    QCOMPARE(page.totalSeconds(), 0);
    QCOMPARE(playTime(page), QString("00:00:00 Min"));
  }

  // A listed file written again (a second rip to the same name) keeps its
  // one row, which shows the new length, and the total follows.
  void aFileWrittenAgainUpdatesItsRow() {
    const std::string dir = freshTempDir("cdpage");
    CdMakerPage page;
    page.show();
    const std::string part = writeWav(dir + "/AudioOut0.wav", 9);
    page.addFiles({part, writeWav(dir + "/other.wav", 2)});
    QCOMPARE(page.totalSeconds(), 11);
    writeWav(part, 5, 1);
    QCOMPARE(page.addFiles({part}), 1);
    QCOMPARE(list(page)->topLevelItemCount(), 2);
    QCOMPARE(list(page)->topLevelItem(0)->text(0), QString::fromStdString(part));
    QCOMPARE(list(page)->topLevelItem(0)->text(1), QString("00:00:05 Min"));
    QCOMPARE(page.totalSeconds(), 7);
    QCOMPARE(playTime(page), QString("00:00:07 Min"));
  }

  // Burn CD twice: each image holds the list once, as cdrdao reads it; the
  // decoder progress comes through to the page's bar.
  void burnTwiceGivesOneSetOfTracks() {
    const std::string dir = freshTempDir("cdpage");
    CdMakerPage page;
    showActive(page);
    // Each at least the 4 s a CD track must last, so none is folded into the other.
    page.addFiles({writeWav(dir + "/Part0.wav", 5, 1), writeWav(dir + "/Part1.wav", 6, 2)});
    page.setDiscTitle("The Movie");
    for (const char* name : {"first", "second"}) {
      const std::string cue = dir + "/" + name + ".cue";
      BurnSeen seen;
      showActive(page);  // the window the dialog left has the focus again
      answerBurnDialog(QString::fromStdString(cue), &seen);
      QTest::keyClick(&page, Qt::Key_U, Qt::AltModifier);
      QCOMPARE(seen.status, QString("The image is written."));
      QVERIFY2(seen.keyFaults.isEmpty(), qPrintable(seen.keyFaults.join("; ")));
      const std::string sheet = readText(cue);
      QCOMPARE(count(sheet, "TRACK "), 2);
      QVERIFY2(sheet.rfind("TITLE \"The Movie\"\n", 0) == 0, sheet.c_str());
      // cdrdao finds the .bin beside the sheet from the sheet's folder.
      const std::string toc =
          commandOutput("cd '" + dir + "' && cdrdao show-toc " + name + ".cue 2>&1");
      QVERIFY2(count(toc, " Mode AUDIO:") == 2, toc.c_str());
      QVERIFY2(toc.find("START  00:07:00") != std::string::npos, toc.c_str());
    }
    QCOMPARE(page.findChild<QProgressBar*>("audioDecoder")->value(), 100);
  }

  // A file gone between Add and Burn: the library reports it from its
  // thread, the page shows the box on its own, and the disc goes without it.
  void vanishedFileIsReportedAndLeftOut() {
    const std::string dir = freshTempDir("cdpage");
    CdMakerPage page;
    page.show();
    const std::string gone = writeWav(dir + "/gone.wav", 2);
    page.addFiles({gone, writeWav(dir + "/kept.wav", 2)});
    std::filesystem::remove(gone);
    BurnSeen seen;
    answerBurnDialog(QString::fromStdString(dir + "/disc.cue"), &seen, 1);
    button(page, "burnCd")->click();
    QCOMPARE(seen.errorBoxes, QStringList{"Error|Error in File:" + QString::fromStdString(gone)});
    QVERIFY(seen.boxesOnUiThread);
    QVERIFY2(seen.status.contains(QString::fromStdString(gone)), qPrintable(seen.status));
    QCOMPARE(count(readText(dir + "/disc.cue"), "TRACK "), 1);
  }

  // Play stops the movie's sound first (one device), then previews the
  // selected rows; Stop ends it, and so does a burn.
  void previewStopsTheMovieFirst() {
    const std::string dir = freshTempDir("cdpage");
    CdMakerPage page;
    page.show();
    page.addFiles({writeWav(dir + "/a.wav", 1), writeWav(dir + "/b.wav", 1)});
    int movieStops = 0;
    page.setStopMovieSound([&] {
      QVERIFY(!page.previewing());
      ++movieStops;
    });
    button(page, "previewPlay")->click();
    QCOMPARE(movieStops, 0);  // nothing selected, nothing to play
    QVERIFY(!page.previewing());
    list(page)->selectAll();
    button(page, "previewPlay")->click();
    QCOMPARE(movieStops, 1);
    QVERIFY(page.previewing());
    button(page, "previewStop")->click();
    QVERIFY(!page.previewing());
  }
};

QTEST_MAIN(CdMakerPageTest)
#include "CdMakerPageTest.moc"
