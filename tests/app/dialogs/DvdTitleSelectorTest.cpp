// SPDX-License-Identifier: GPL-2.0-or-later
// A DVD folder with two titles, opened through the DVD module with our
// windows: the module asks which title, and the one chosen is what opens.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/dialogs/ModuleWindows.h"
#include "app/dialogs/StreamSelectorDialog.h"
#include "engine/Engine.h"
#include "tests/support/TestPaths.h"

using namespace brivane;
using namespace brivane::app;

namespace {

// The rule the dialog shows under each group heading: sixty dashes, expected as the list's second
// line.
const QString kRule = QString(60, QLatin1Char('-'));
constexpr int kFirstTitleLine = 2;

std::string discPath() { return test::fixtureDir() + "dvd/VIDEO_TS/VIDEO_TS.IFO"; }

// Loads only the DVD module into the engine; the QVERIFY around each call stops the test when it
// cannot be loaded.
bool loadDvdModule(Engine& engine) {
  return engine.inputModules.loadModule(test::pluginDir() + "/dvd.mism.plugin");
}

QStringList lines(StreamSelectorDialog* dialog) {
  QStringList out;
  for (int i = 0; i < dialog->lineCount(); ++i) out << dialog->list()->item(i)->text();
  return out;
}

}  // namespace

class DvdTitleSelectorTest : public QObject {
  Q_OBJECT

 private slots:
  void theChosenTitleOpens_data() {
    QTest::addColumn<int>("clickLine");
    QTest::addColumn<int>("title");
    QTest::newRow("OK at once: the longest title, the second") << -1 << 2;
    QTest::newRow("the first title") << kFirstTitleLine << 1;
    QTest::newRow("the second, clicked") << kFirstTitleLine + 1 << 2;
  }
  void theChosenTitleOpens() {
    QFETCH(int, clickLine);
    QFETCH(int, title);
    // The title's length as the module reads it when asked by name.
    uint64_t expectedLength = 0;
    {
      // A separate engine with no windows: its options are empty, so nothing is asked, and it is
      // gone before the windowed engine is made.
      Engine plain;
      QVERIFY(loadDvdModule(plain));
      const std::string named = discPath() + "#title=" + std::to_string(title);
      QVERIFY(openMovieStreams(plain, named, {}).ok);
      expectedLength = movieLength(plain);
    }

    QWidget owner;
    ModuleWindows windows(&owner);
    Engine engine;
    QVERIFY(loadDvdModule(engine));
    QStringList titleLines;
    int selectors = 0;
    connect(&windows, &ModuleWindows::selectorShown, this, [&](StreamSelectorDialog* dialog) {
      // Post-increment compares the old count, so only the first selector shown is the title list;
      // any later one is the title's stream selector, answered with OK alone.
      const bool titles = selectors++ == 0;
      // A zero-delay timer with the dialog as context runs once the dialog's own loop is running,
      // and is dropped if the dialog is destroyed first.
      QTimer::singleShot(0, dialog, [&, dialog, titles] {
        // The titles first; then the streams of the title, as for any movie.
        if (titles) {
          titleLines = lines(dialog);
          QCOMPARE(dialog->isLineSelected(kFirstTitleLine + 1), true);
          if (clickLine >= 0) {
            QListWidget* list = dialog->list();
            const QRect r = list->visualItemRect(list->item(clickLine));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
          }
        }
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
      });
    });

    OpenStreamsOptions options;
    options.windows = windows.table();
    // Opening the bare path makes the module ask; the call returns only after the timers above
    // have answered each dialog.
    const OpenStreamsResult r = openMovieStreams(engine, discPath(), options);
    QVERIFY2(r.ok, r.message.c_str());
    // Five lines: the heading, the rule, one line per title and a trailing empty line.
    QCOMPARE(titleLines, (QStringList{"Titles", kRule, "Title 1 - 0:00:01, 1 chapter, sound en de",
                                      "Title 2 - 0:00:02, 2 chapters, sound en de", ""}));
    // The module names what it opened with the chosen title's suffix, the same form as the named
    // path opened in the plain engine.
    QCOMPARE(QString(r.module->openedName()),
             QString::fromStdString(discPath() + "#title=" + std::to_string(title)));
    // Matching the length read through the named path shows the chosen title is the one opened.
    QCOMPARE(movieLength(engine), expectedLength);
  }

  // A path that names its title asks nothing.
  void aNamedTitleIsNotAsked() {
    QWidget owner;
    ModuleWindows windows(&owner);
    Engine engine;
    QVERIFY(loadDvdModule(engine));
    // Only the first dialog's lines are kept, but every dialog shown is accepted so the open does
    // not wait.
    QStringList firstLines;
    connect(&windows, &ModuleWindows::selectorShown, this, [&](StreamSelectorDialog* dialog) {
      QTimer::singleShot(0, dialog, [&, dialog] {
        if (firstLines.isEmpty()) firstLines = lines(dialog);
        dialog->accept();
      });
    });
    OpenStreamsOptions options;
    options.windows = windows.table();
    QVERIFY(openMovieStreams(engine, discPath() + "#title=1", options).ok);
    // Either no selector appeared or the one that did lists no titles.
    QVERIFY(!firstLines.contains("Titles"));
  }
};

QTEST_MAIN(DvdTitleSelectorTest)
#include "DvdTitleSelectorTest.moc"
