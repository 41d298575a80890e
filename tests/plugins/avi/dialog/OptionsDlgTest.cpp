// SPDX-License-Identifier: GPL-2.0-or-later
// The AVI module's options window as the host opens it (command 5): the
// choice it shows, Configure's options text, OK keeping the choice in the
// settings block the host stores, Cancel keeping the old one.
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QTest>
#include <algorithm>
#include <string>

#include "engine/OutputPluginHost.h"
#include "tests/plugins/avi/dialog/DialogDriver.h"
#include "tests/support/TestPaths.h"

using namespace brivane;
using namespace brivane::test;

namespace {

// The settings block's layout is not parsed; the test only looks for the options text as raw bytes
// anywhere in it.
bool holds(const std::vector<uint8_t>& block, const std::string& text) {
  return std::search(block.begin(), block.end(), text.begin(), text.end()) != block.end();
}

void press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  // Uses the first button box found in the window.
  dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

}  // namespace

// Qt Test runs the private slots in declaration order, and the Cancel test relies on the MPEG-4
// choice and options that the OK test stored.
class OptionsDlgTest : public QObject {
  Q_OBJECT

 private:
  OutputPluginHost m_host;
  // Stays -1 until initTestCase finds the "aviout" type.
  int32_t m_type = -1;
  // Kept so that the module loaded again later points at the same stored settings.
  std::string m_settingsDir;

  // This call opens the modal window and returns only once it closes, so each step must be queued
  // with whenModalShows before this call.
  void configureType() { m_host.command(m_type, MOSM_CMD_CONFIGURE, 0, 0); }

 private slots:
  void initTestCase() {
    // A fresh folder, so settings stored by an earlier run cannot change what the window first
    // shows.
    m_settingsDir = freshTempDir("avi-options");
    m_host.setSettingsDirectory(m_settingsDir);
    QVERIFY(m_host.loadOne(pluginDir() + "/avi.mosm.plugin"));
    m_type = m_host.findType("aviout");
    QVERIFY(m_type >= 0);
  }

  void okKeepsTheChosenCompressorFormatAndOptions() {
    bool ran = false;
    QString fourcc, formats, optionsPrompt;
    // The outer step chooses the encoder and reads its labels, then queues the inner step and
    // clicks Configure. The inner step runs inside the input window's loop, fills in the options,
    // and then finishes the outer window with OK.
    whenModalShows([&](QDialog& d) {
      ran = true;
      QListWidget* video = listNamed(d, "videoList1000");
      const int mpeg4 = rowContaining(*video, "MPEG-4 part 2");
      // Rejecting closes the window, so configureType returns and the checks below fail instead of
      // the test hanging.
      if (mpeg4 < 0) return d.reject();
      video->setCurrentRow(mpeg4);
      fourcc = valueBeside(d, "FOURCC code:");
      formats = valueBeside(d, "Formats supported:");
      // Configure asks for the encoder's options in a window of its own.
      whenModalShows([&](QDialog& input) {
        auto* ask = qobject_cast<QInputDialog*>(&input);
        if (!ask) return input.reject();
        optionsPrompt = ask->labelText();
        ask->setTextValue("b=900k:g=12");
        ask->accept();
        QListWidget* audio = listNamed(d, "audioList1004");
        audio->setCurrentRow(rowContaining(*audio, "MP3"));
        QListWidget* format = listNamed(d, "formatList1005");
        format->setCurrentRow(rowContaining(*format, "128 kBit/s, 48000"));
        press(d, QDialogButtonBox::Ok);
      });
      buttonText(d, "Configure")->click();
    });
    configureType();
    QVERIFY(ran);
    QCOMPARE(fourcc, QString("FMP4"));
    QVERIFY2(formats.contains("YV12"), qPrintable(formats));
    QVERIFY2(optionsPrompt.contains("key=value"), qPrintable(optionsPrompt));

    std::string videoName, audioName;
    QVERIFY(m_host.describe(m_type, &videoName, &audioName));
    QCOMPARE(QString::fromStdString(videoName), QString("MPEG-4 part 2"));
    QVERIFY2(QString::fromStdString(audioName).contains("MP3"), audioName.c_str());
    // The options text from the input window reaches the stored settings block.
    QVERIFY(holds(m_host.querySettings(m_type), "b=900k:g=12"));

    // Stored by the host and read back by a fresh start of the module.
    QVERIFY(m_host.saveSettings());
    m_host.unloadAll();
    QVERIFY(m_host.loadOne(pluginDir() + "/avi.mosm.plugin"));
    // The type is looked up again after the reload rather than reusing the index from the unloaded
    // module.
    m_type = m_host.findType("aviout");
    m_host.setSettingsDirectory(m_settingsDir);
    m_host.loadSettings();
    std::string videoAgain, audioAgain;
    QVERIFY(m_host.describe(m_type, &videoAgain, &audioAgain));
    QCOMPARE(videoAgain, videoName);
    QCOMPARE(audioAgain, audioName);
  }

  void cancelKeepsTheChoiceAndShowsTheKeptOptions() {
    const std::vector<uint8_t> before = m_host.querySettings(m_type);
    QVERIFY(!before.empty());
    bool ran = false;
    QString shownOptions;
    whenModalShows([&](QDialog& d) {
      ran = true;
      QListWidget* video = listNamed(d, "videoList1000");
      // The stored choice is selected when the window opens.
      if (video->currentItem()->text() != "MPEG-4 part 2") return d.reject();
      whenModalShows([&](QDialog& input) {
        // Reads the options the window offers for editing; these come from the settings the OK
        // test stored.
        if (auto* ask = qobject_cast<QInputDialog*>(&input)) shownOptions = ask->textValue();
        input.reject();
        video->setCurrentRow(video->count() - 1);  // uncompressed
        QListWidget* audio = listNamed(d, "audioList1004");
        audio->setCurrentRow(audio->count() - 1);  // PCM
        QCOMPARE(valueBeside(d, "Configuration available:"), QString("No"));
        press(d, QDialogButtonBox::Cancel);
      });
      buttonText(d, "Configure")->click();
    });
    configureType();
    QVERIFY(ran);
    QCOMPARE(shownOptions, QString("b=900k:g=12"));
    // Cancel leaves the settings block unchanged byte for byte, even though the lists were changed
    // first.
    QVERIFY(m_host.querySettings(m_type) == before);
  }

  void cleanupTestCase() { m_host.unloadAll(); }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(OptionsDlgTest)
#include "OptionsDlgTest.moc"
