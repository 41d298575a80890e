// SPDX-License-Identifier: GPL-2.0-or-later
// The main window at the sizes people meet it at.
#include "tests/app/WindowShots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <filesystem>

#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"
#include "app/player/IdlePicture.h"
#include "app/player/PlayerPage.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {

namespace {

bool save(QWidget& window, const QString& path) {
  const bool saved = window.grab().save(path);
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

// Runs the window's events until done() holds (the layout settled, the
// video thread's picture arrived), or for at most 5 s.
template <class Done>
void settle(Done done) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  } while (!done() && t.elapsed() < 5000);
  QCoreApplication::processEvents();
}

}  // namespace

bool shootMainWindow(const QString& dir, const QString& movie) {
  // Settings of its own: no stored geometry or folder of a real user's.
  const std::string home = freshTempDir("window-shots");
  app::GuiMessageSink messages;
  messages.setShower([](const app::GuiMessageSink::Box& box) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(box.caption), qPrintable(box.text));
    return false;
  });
  bool ok = true;
  {
    app::Session session;
    std::string why;
    if (!session.startUp({home, binDir()}, &why)) {
      std::fprintf(stderr, "window shots: %s\n", why.c_str());
      return false;
    }
    session.player().setSoundOutput(SoundOutput::Null);
    app::MainWindow window(session, nullptr, true, false);
    window.show();
    window.resize(640, 480);
    QWidget* box = window.playerPage()->movieBox();
    auto sized = [&window](int w, int h) { return window.centralWidget()->size() == QSize(w, h); };
    settle([&] { return sized(640, 480) && app::movieBoxShowsIdlePicture(box); });
    ok = save(window, dir + "/window-640x480-idle.png") && ok;
    if (!window.openMovieFile(movie)) return false;
    settle([&] { return !app::movieBoxShowsIdlePicture(box); });
    ok = save(window, dir + "/window-640x480.png") && ok;
    window.resize(1280, 1024);
    settle([&] { return sized(1280, 1024); });
    ok = save(window, dir + "/window-1280x1024.png") && ok;
    // Full screen and back: the box must be in its place again, at its size.
    app::PlayerPage* page = window.playerPage();
    const QSize docked = box->size();
    page->setFullScreen(true);
    settle([&] { return box->isWindow() && box->size() != docked; });
    page->setFullScreen(false);
    settle([&] { return !box->isWindow() && box->size() == docked; });
    ok = save(window, dir + "/window-after-full-screen.png") && ok;
    window.closeWithoutAsking();
  }
  std::filesystem::remove_all(home);
  return ok;
}

}  // namespace brivane::test
