// SPDX-License-Identifier: GPL-2.0-or-later
// The About box and the media property dialog on the offscreen platform:
// what they show, where their links go (through a recording opener, never
// a browser), and the main window's commands that open them.
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "BrivaneVersion.h"
#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/MediaPropertyDialog.h"
#include "app/main/Commands.h"
#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"
#include "app/widgets/HyperLink.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

using namespace brivane;
using namespace brivane::app;

namespace {

QString labelText(QWidget* dialog, const char* name) {
  auto* label = dialog->findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

// Runs a command that shows a modal dialog; returns the dialog's labels
// (object name -> text) as it showed them, after closing it.
QMap<QString, QString> labelsOfModalDuring(const std::function<void()>& command, QString* caption) {
  QMap<QString, QString> labels;
  // The look is cancelled with the call when no dialog came: a look left
  // waiting would write into this call's gone locals at the next modal.
  QObject scope;
  QTimer::singleShot(0, &scope, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    *caption = modal->windowTitle();
    for (QLabel* l : modal->findChildren<QLabel*>()) labels[l->objectName()] = l->text();
    modal->close();
  });
  command();
  return labels;
}

}  // namespace

class InfoDialogsTest : public QObject {
  Q_OBJECT

  std::string m_dir;
  std::unique_ptr<test::ScopedEnv> m_config;
  std::unique_ptr<GuiMessageSink> m_sink;
  QStringList m_boxes;

 private slots:
  void init() {
    m_dir = test::freshTempDir("info-dialogs");
    m_config = std::make_unique<test::ScopedEnv>("XDG_CONFIG_HOME", m_dir + "/config");
    m_sink = std::make_unique<GuiMessageSink>();
    m_boxes.clear();
    m_sink->setShower([this](const GuiMessageSink::Box& box) {
      m_boxes << box.caption + ": " + box.text;
      return false;
    });
  }
  void cleanup() { m_sink.reset(); }

  void aboutShowsTheVersionAndOpensTheAddresses() {
    AboutDialog about({"https://korvel.example/", "mailto:help@korvel.example"});
    QCOMPARE(about.windowTitle(), QString("About Brivane"));
    QCOMPARE(labelText(&about, "version"), QString("Version: ") + kProgramVersion);
    QCOMPARE(labelText(&about, "homePageLabel"), QString("Korvel Homepage:"));
    QCOMPARE(labelText(&about, "supportLabel"), QString("Support E-Mail:"));
    QCOMPARE(about.supportLink()->text(), QString("help@korvel.example"));

    QStringList opened;
    for (HyperLink* link : {about.homePageLink(), about.supportLink()})
      link->setOpener([&opened](const std::string& target, std::string*) {
        opened << QString::fromStdString(target);
        return true;
      });
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.homePageLink(), Qt::LeftButton);
    QTest::mouseClick(about.supportLink(), Qt::LeftButton);
    QCOMPARE(opened, QStringList({"https://korvel.example/", "mailto:help@korvel.example"}));
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(" | ")));
  }

  void aboutWithoutAddressesOpensNothing() {
    // A first run has no addresses in its settings. QSettings keeps the
    // folder it found first, whatever the test sets later: start clean.
    QSettings settings;
    settings.remove("Addresses");
    settings.sync();
    const SupportAddresses stored = storedSupportAddresses();
    QVERIFY(stored.homePage.isEmpty() && stored.supportMail.isEmpty());
    AboutDialog about(stored);
    int calls = 0;
    for (HyperLink* link : {about.homePageLink(), about.supportLink()}) {
      link->setOpener([&calls](const std::string&, std::string*) { return ++calls, true; });
      QVERIFY(!link->isEnabled());
      QVERIFY(link->target().isEmpty());
    }
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.homePageLink(), Qt::LeftButton);
    QCOMPARE(calls, 0);

    // Set by the user, they are read back trimmed.
    settings.setValue("Addresses/HomePage", " https://korvel.example/ ");
    settings.setValue("Addresses/SupportMail", "help@korvel.example");
    settings.sync();
    AboutDialog configured(storedSupportAddresses());
    QCOMPARE(configured.homePageLink()->target(), QString("https://korvel.example/"));
    QCOMPARE(configured.supportLink()->target(), QString("mailto:help@korvel.example"));
    settings.remove("Addresses");
  }

  void propertyDialogShowsWhatItIsGiven() {
    MediaProperties p;
    p.videoSize = "720 x 576 Pixels";
    p.frameRate = "PAL 25 fps";
    p.aspect = "4:3";
    p.bitRate = "9000000 bps";
    p.structure = "Interlaced";
    p.totalSize = "700 Mbytes";
    MediaPropertyDialog dialog(p);
    QCOMPARE(dialog.windowTitle(), QString("Property"));
    const std::pair<const char*, std::string> fields[] = {
        {"videoSize", p.videoSize},      {"frameRate", p.frameRate},
        {"aspectRatio", p.aspect},       {"bitRate", p.bitRate},
        {"videoStructure", p.structure}, {"totalFileSize", p.totalSize}};
    for (const auto& [name, text] : fields)
      QCOMPARE(labelText(&dialog, name), QString::fromStdString(text));
    MediaPropertyDialog empty{MediaProperties{}};
    for (const auto& [name, text] : fields) QCOMPARE(labelText(&empty, name), QString());
  }

  // The window's Property and About commands, with a movie open and without.
  void windowCommandsOpenTheDialogs() {
    Session session;
    std::string why;
    QVERIFY2(session.startUp({m_dir, test::binDir()}, &why), why.c_str());
    session.player().setSoundOutput(SoundOutput::Null);
    MainWindow window(session, nullptr, false, false);
    // The two-track movie would bring the stream selector up.
    window.setModuleWindows(nullptr);
    window.show();

    QString caption;
    auto labels = labelsOfModalDuring([&] { window.runCommand(kCmdProperty); }, &caption);
    QVERIFY(labels.isEmpty());
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].contains("No movie is opened currently."), qPrintable(m_boxes[0]));

    QVERIFY(window.openMovieFile(QString::fromStdString(test::fixtureDir() + "dvd-two-ac3.vob")));
    labels = labelsOfModalDuring([&] { window.runCommand(kCmdProperty); }, &caption);
    QCOMPARE(caption, QString("Property"));
    QCOMPARE(labels.value("videoSize"), QString("720 x 576 Pixels"));
    QCOMPARE(labels.value("aspectRatio"), QString("4:3"));
    QCOMPARE(labels.value("videoStructure"), QString("Interlaced"));
    QCOMPARE(labels.value("totalFileSize"), QString("0 Mbytes"));

    labels = labelsOfModalDuring([&] { window.runCommand(kCmdAbout); }, &caption);
    QCOMPARE(caption, QString("About Brivane"));
    QCOMPARE(labels.value("version"), QString("Version: ") + kProgramVersion);
    QCOMPARE(m_boxes.size(), 1);
    window.closeWithoutAsking();
  }
};

QTEST_MAIN(InfoDialogsTest)
#include "InfoDialogsTest.moc"
