// SPDX-License-Identifier: GPL-2.0-or-later
// A DVD .vob with two AC-3 sound tracks, opened through the program-stream
// module with our windows: the user's choice in the stream selector becomes
// the sound track the engine plays.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>

#include "app/dialogs/ModuleWindows.h"
#include "app/dialogs/ParserWindow.h"
#include "app/dialogs/StreamSelectorDialog.h"
#include "engine/Engine.h"
#include "tests/support/TestPaths.h"

using namespace brivane;
using namespace brivane::app;

namespace {

// Sixty dashes, the rule shown under each group heading.
const QString kRule = QString(60, QLatin1Char('-'));
// Lines of the list: the video group, then the audio group.
constexpr int kVideoLine = 2;
// Lines in order: 0 video heading, 1 rule, 2 video, 3 empty, 4 audio heading, 5 rule, 6 and 7 the
// tracks, 8 empty.
constexpr int kAudioHeading = 4;
constexpr int kFirstAudioLine = 6;
constexpr int kSecondAudioLine = 7;

// Clicks the centre of the line in the viewport, so the dialog's own click handling decides what
// becomes selected.
void clickLine(StreamSelectorDialog* dialog, int line) {
  QListWidget* list = dialog->list();
  const QRect r = list->visualItemRect(list->item(line));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

QList<int> selectedLines(StreamSelectorDialog* dialog) {
  QList<int> lines;
  for (int i = 0; i < dialog->lineCount(); ++i)
    if (dialog->isLineSelected(i)) lines << i;
  return lines;
}

// A copy of the engine's stream choice after the open; the defaults remain only when no open has
// filled it.
struct Opened {
  bool ok = false;
  int32_t selectedAudio = -1;
  int32_t count = 0;
  uint8_t audioSubStreamId = 0;
};

// Loads the program-stream module alone, so that no other module claims the
// file.
bool loadNullModule(Engine& engine) {
  return engine.inputModules.loadModule(test::pluginDir() + "/null.mism.plugin");
}

// Gives the module the windows' table so it can show the parser window and the selector, then
// copies the engine's result.
Opened open(Engine& engine, const ModuleWindows& windows) {
  OpenStreamsOptions options;
  options.windows = windows.table();
  OpenStreamsResult r = openMovieStreams(engine, test::fixtureDir() + "dvd-two-ac3.vob", options);
  return {r.ok, engine.streamList.selectedAudio, engine.streamList.count, engine.audioSubStreamId};
}

}  // namespace

class StreamSelectorTest : public QObject {
  Q_OBJECT

 private slots:
  // selectedAudio counts tracks from 1; substream 0x80 is the first AC-3 track, 0x81 the second.
  void theUsersChoiceIsTheTrackPlayed_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("selectedAudio");
    QTest::addColumn<int>("subStreamId");
    QTest::newRow("OK at once: the first track") << QList<int>{} << false << 1 << 0x80;
    QTest::newRow("the second track") << QList<int>{kSecondAudioLine} << false << 2 << 0x81;
    // The click before the reject still stands, so track 2 is what the engine plays.
    QTest::newRow("cancel keeps the choice as it stands")
        << QList<int>{kSecondAudioLine} << true << 2 << 0x81;
    QTest::newRow("clicking the chosen track leaves it chosen")
        << QList<int>{kFirstAudioLine} << false << 1 << 0x80;
    QTest::newRow("clicks on a heading, a rule and an empty line are undone")
        << QList<int>{kSecondAudioLine, kAudioHeading, 5, 3, 0} << false << 2 << 0x81;
    QTest::newRow("the video item cannot be left unchosen")
        << QList<int>{kVideoLine, kFirstAudioLine} << false << 1 << 0x80;
  }
  void theUsersChoiceIsTheTrackPlayed() {
    QFETCH(QList<int>, clicks);
    QFETCH(bool, cancel);
    QFETCH(int, selectedAudio);
    QFETCH(int, subStreamId);

    QWidget owner;
    ModuleWindows windows(&owner);
    Engine engine;
    QVERIFY(loadNullModule(engine));
    bool shown = false;
    QString parserCounts;
    connect(&windows, &ModuleWindows::selectorShown, this, [&](StreamSelectorDialog* dialog) {
      // The selector runs its own loop: answer it from there, as a user would.
      QTimer::singleShot(0, dialog, [&, dialog] {
        shown = true;
        // The parser window is read while the selector is up, since it is gone once the open ends.
        auto* parser = owner.findChild<ParserWindow*>();
        if (parser) parserCounts = parser->videoCount() + " / " + parser->audioCount();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Streams"));
        QVERIFY(dialog->explanation().startsWith("More than one audio or video track"));
        QCOMPARE(dialog->okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dialog->lineCount(), 9);
        const QStringList expected = {
            "Video streams", kRule, "MPEG Video 0xE0 ", "", "Audio streams", kRule,
            // Named by their headers, as ffprobe reads them.
            "AC-3 stereo, 192 kbit/s (track 0x80)", "AC-3 5.1, 384 kbit/s (track 0x81)", ""};
        for (int i = 0; i < expected.size(); ++i)
          QCOMPARE(dialog->list()->item(i)->text(), expected[i]);
        QCOMPARE(selectedLines(dialog), (QList<int>{kVideoLine, kFirstAudioLine}));
        for (int line : clicks) clickLine(dialog, line);
        // What the user sees is what the module will take.
        QCOMPARE(selectedLines(dialog),
                 (QList<int>{kVideoLine, kFirstAudioLine + selectedAudio - 1}));
        if (cancel)
          dialog->reject();
        else
          QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
      });
    });

    const Opened r = open(engine, windows);
    QVERIFY(shown);
    QVERIFY(r.ok);
    // Three streams: one video and two audio.
    QCOMPARE(r.count, 3);
    QCOMPARE(r.selectedAudio, selectedAudio);
    QCOMPARE(int(r.audioSubStreamId), subStreamId);
    // The scan's window showed its counts while the selector was up, and is
    // gone once the open is over.
    QCOMPARE(parserCounts, QStringLiteral("Video streams 1 / Audio streams 2"));
    QCOMPARE(owner.findChildren<ParserWindow*>().size(), 0);
  }

  // The open runs on a plain std::thread; the dialog handler must still run on the application's
  // thread.
  void aScanOffTheUiThreadGetsItsWindowsOnTheUiThread() {
    QWidget owner;
    ModuleWindows windows(&owner);
    Engine engine;
    QVERIFY(loadNullModule(engine));
    QThread* dialogThread = nullptr;
    int parserWindows = 0;
    connect(&windows, &ModuleWindows::parserWindowShown, this, [&] { ++parserWindows; });
    connect(&windows, &ModuleWindows::selectorShown, this, [&](StreamSelectorDialog* dialog) {
      dialogThread = QThread::currentThread();
      QTimer::singleShot(0, dialog, [dialog] {
        clickLine(dialog, kSecondAudioLine);
        dialog->accept();
      });
    });

    Opened r;
    bool done = false;
    // invokeMethod with this as context runs the lambda on this object's thread; from the scan
    // thread it is queued, so done is set on the main thread after r has been written.
    std::thread scan([&] {
      r = open(engine, windows);
      QMetaObject::invokeMethod(this, [&] { done = true; });
    });
    // QTRY keeps processing events while waiting, which lets the windows asked for by the scan
    // thread be shown and answered here; it gives up after 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    scan.join();
    QVERIFY(r.ok);
    QCOMPARE(r.selectedAudio, 2);
    QCOMPARE(int(r.audioSubStreamId), 0x81);
    QCOMPARE(dialogThread, qApp->thread());
    // The scan showed exactly one parser window.
    QCOMPARE(parserWindows, 1);
  }
};

// Creates the application object the widgets need and runs each private slot, feeding the _data
// rows to their test.
QTEST_MAIN(StreamSelectorTest)
#include "StreamSelectorTest.moc"
