// SPDX-License-Identifier: GPL-2.0-or-later
// Brivane, the program with windows: start-up, the main window, exit.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "BrivaneVersion.h"
#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/AdvancedOptionsDialog.h"
#include "app/dialogs/MediaPropertyDialog.h"
#include "app/main/CommandLine.h"
#include "app/main/Commands.h"
#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"
#include "app/main/SingleInstance.h"
#include "app/main/StopSignals.h"
#include "app/pages/RipOptionsPage.h"
#include "app/player/PlayerPage.h"
#include "platform/UserMessages.h"

namespace {

using namespace brivane::app;

// Pictures of About and the media property dialog beside the window's.
bool shootInfoDialogs(Session& session, QWidget* owner, const QDir& dir) {
  AboutDialog about(storedSupportAddresses(), owner);
  MediaPropertyDialog property(brivane::mediaProperties(session.engine()), owner);
  bool saved = true;
  for (auto [dialog, name] :
       {std::pair<QDialog*, const char*>{&about, "about.png"}, {&property, "media-property.png"}}) {
    dialog->show();
    QCoreApplication::processEvents();
    const QString path = dir.filePath(QString::fromUtf8(name));
    const bool ok = dialog->grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    saved = saved && ok;
    dialog->hide();
  }
  return saved;
}

// --screenshot: waits for the first picture, saves the window, then beside
// it About, the media property dialog, the rip options page, the advanced
// options dialog and the window with a rip starting on the output status
// page, and quits.
void shootWhenShown(MainWindow& window, Session& session, const QString& path) {
  auto* timer = new QTimer(&window);
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, &window, [&window, &session, timer, waited, path] {
    // The first picture comes from the video thread; give it a moment.
    if (++*waited < 15) return;
    timer->stop();
    const QDir dir = QFileInfo(path).dir();
    auto save = [&dir](QWidget* widget, const QString& file) {
      const bool saved = widget && widget->grab().save(dir.filePath(file));
      std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write",
                   qPrintable(dir.filePath(file)));
      return saved;
    };
    bool saved = save(&window, QFileInfo(path).fileName()) &&
                 save(window.ripOptionsPage(), "rip-options-page.png");
    saved = shootInfoDialogs(session, &window, dir) && saved;
    window.runCommand(kCmdOptions);
    saved = save(window.advancedOptionsDialog(), "advanced-options.png") && saved;
    if (window.advancedOptionsDialog()) window.advancedOptionsDialog()->close();
    // A folder of its own, so that no earlier picture's files are asked about.
    QDir(dir.filePath("rip-outputs")).removeRecursively();
    dir.mkpath("rip-outputs");
    session.settings().config.setAudioOutputBase(
        dir.filePath("rip-outputs/AudioOut").toStdString());
    // The sample rips in a fraction of a second: the page is taken as the
    // job starts.
    saved =
        window.startRip(brivane::rip::RipKind::Wav) && save(&window, "output-status.png") && saved;
    window.ripRunner().cancelAndWait(30000);
    QCoreApplication::exit(saved ? 0 : 1);
  });
  timer->start(100);
}

// Help and version need no display: the code to exit with, or none.
std::optional<int> answerWithoutDisplay(const CommandLine& line) {
  if (line.action == CommandLine::Action::Help) {
    std::fputs(helpText().c_str(), stdout);
    return 0;
  }
  if (line.action == CommandLine::Action::Version) {
    std::printf("Brivane %s\n", brivane::kProgramVersion);
    return 0;
  }
  return std::nullopt;
}

// True when a copy of the program runs already and has been handed the movie.
bool handedToFirstCopy(SingleInstance& instance, const CommandLine& line) {
  switch (instance.start(QString::fromStdString(line.movie))) {
    case SingleInstance::Role::Second:
      return true;
    case SingleInstance::Role::Failed:
      // Without the lock the program still runs; two copies may then write
      // the same settings.
      std::fprintf(stderr, "Brivane: %s\n", qPrintable(instance.error()));
      break;
    case SingleInstance::Role::First:
      break;
  }
  return false;
}

// A second start and SIGTERM reach the window; the movie named on the
// command line opens once the window is up.
void connectWindow(MainWindow& window, SingleInstance& instance, StopSignals& stopSignals,
                   const CommandLine& line) {
  QObject::connect(&instance, &SingleInstance::activationRequested, &window, &MainWindow::activate);
  QObject::connect(&stopSignals, &StopSignals::stopRequested, &window,
                   &MainWindow::closeWithoutAsking);
  if (!line.movie.empty()) {
    const QString movie = QString::fromStdString(line.movie);
    QTimer::singleShot(0, &window, [&window, movie] { window.openMovieFile(movie); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> code = answerWithoutDisplay(line)) return *code;

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Brivane");
  QCoreApplication::setApplicationName("Brivane");
  QGuiApplication::setDesktopFileName("brivane");
  // The toolkit has taken its own options out of argv: read the rest again.
  line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.action == CommandLine::Action::Usage) {
    std::fprintf(stderr, "Brivane: %s (try --help)\n", line.error.c_str());
    return 2;
  }
  const bool screenshot = !line.screenshot.empty();
  SingleInstance instance;
  if (!screenshot && handedToFirstCopy(instance, line)) return 0;

  GuiMessageSink messages;
  Session session;
  std::string why;
  if (!session.startUp({}, &why)) {
    brivane::platform::userMessages().warning(why);
    return 1;
  }
  // A picture for a person to look at is taken where no sound card is.
  if (screenshot) session.player().setSoundOutput(brivane::SoundOutput::Null);
  MainWindow window(session);
  messages.setOwner(&window);
  StopSignals stopSignals;
  connectWindow(window, instance, stopSignals, line);
  window.show();
  if (screenshot) {
    // Nobody is there to answer: boxes go to stderr, questions are No.
    messages.setShower([](const GuiMessageSink::Box& box) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(box.caption), qPrintable(box.text));
      return false;
    });
    shootWhenShown(window, session, QString::fromStdString(line.screenshot));
  }
  const int code = app.exec();
  messages.setOwner(nullptr);
  return code;
}
