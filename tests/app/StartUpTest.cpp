// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up without a window: the command line, a first start on empty
// settings, a start without modules, and the hand-over to a running copy.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <thread>

#include "app/main/CommandLine.h"
#include "app/main/Session.h"
#include "app/main/SingleInstance.h"
#include "platform/UserStore.h"
#include "settings/ConfigBlock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

using brivane::app::CommandLine;

Q_DECLARE_METATYPE(CommandLine::Action)

class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("movie");
    using A = CommandLine::Action;
    const QString cwd = QString::fromStdString(std::filesystem::current_path().string());
    QTest::newRow("no words: the window without a movie") << QStringList{} << A::Run << "";
    QTest::newRow("help wins over a movie") << QStringList{"a.vob", "--help"} << A::Help << "";
    QTest::newRow("version") << QStringList{"--version"} << A::Version << "";
    QTest::newRow("a relative movie is made absolute for a hand-over")
        << QStringList{"dir/../VTS_01_1.VOB"} << A::Run << cwd + "/VTS_01_1.VOB";
    QTest::newRow("after -- a name may start with a dash")
        << QStringList{"--", "-odd.mpg"} << A::Run << cwd + "/-odd.mpg";
    QTest::newRow("two movies are refused") << QStringList{"a.mpg", "b.mpg"} << A::Usage << "";
    QTest::newRow("an unknown option is refused") << QStringList{"--fast"} << A::Usage << "";
  }
  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, movie);
    std::vector<std::string> words;
    for (const QString& a : args) words.push_back(a.toStdString());
    const CommandLine line = brivane::app::parseCommandLine(words);
    QCOMPARE(line.action, action);
    if (action == CommandLine::Action::Run) QCOMPARE(QString::fromStdString(line.movie), movie);
    if (action == CommandLine::Action::Usage) QVERIFY(!line.error.empty());
  }

  // A first start in a program folder of its own: the defaults are written,
  // Outputs/ is made and the output names point into it.
  void firstStartWritesDefaults() {
    namespace fs = std::filesystem;
    const std::string dir = brivane::test::freshTempDir("first-start");
    const std::string config = dir + "/config";
    brivane::test::ScopedEnv env("XDG_CONFIG_HOME", config);
    const std::string stored = brivane::platform::userValuePath(brivane::ConfigBlock::kKeyPath,
                                                                brivane::ConfigBlock::kValueName);
    QVERIFY(!fs::exists(stored));
    brivane::app::Session session;
    std::string why;
    QVERIFY2(session.startUp({dir, brivane::test::binDir()}, &why), why.c_str());
    QVERIFY(fs::is_directory(dir + "/Outputs"));
    QVERIFY(fs::exists(stored));
    QCOMPARE(session.settings().config.audioOutputBase(), dir + "/Outputs/AudioOut");
    QVERIFY(session.engine().inputModules.moduleCount() > 0);
    QVERIFY(session.shutDown(&why));
    QVERIFY(fs::exists(dir + "/Profiles"));
  }

  void startWithoutModulesFails() {
    const std::string dir = brivane::test::freshTempDir("no-modules");
    brivane::test::ScopedEnv env("XDG_CONFIG_HOME", dir + "/config");
    brivane::app::Session session;
    std::string why;
    QVERIFY(!session.startUp({dir, dir}, &why));
    QVERIFY2(why.find("No input module") != std::string::npos, why.c_str());
  }

  // A second start hands its movie to the first and ends; the first gets
  // the path, spaces and all, or a bare request to come to the front.
  void secondStartHandsItsMovieOver() {
    brivane::app::SingleInstance first(QStringLiteral("test-handover"));
    QCOMPARE(first.start(QString()), brivane::app::SingleInstance::Role::First);
    QSignalSpy received(&first, &brivane::app::SingleInstance::activationRequested);
    for (const QString& movie : {QStringLiteral("/media/disc/VIDEO_TS/VTS_01_1.VOB "),
                                 QStringLiteral("/tmp/Film ä.mpg"), QString()}) {
      received.clear();
      brivane::app::SingleInstance::Role role{};
      // The second start blocks on its socket: it runs where the first's
      // event loop cannot be held up by it, as a second process would.
      std::thread second([&] {
        brivane::app::SingleInstance other(QStringLiteral("test-handover"));
        role = other.start(movie, 5000);
      });
      QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
      second.join();
      QCOMPARE(role, brivane::app::SingleInstance::Role::Second);
      QCOMPARE(received.first().first().toString(), movie);
    }
  }
};

QTEST_GUILESS_MAIN(StartUpTest)
#include "StartUpTest.moc"
