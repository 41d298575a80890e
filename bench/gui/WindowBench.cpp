// SPDX-License-Identifier: GPL-2.0-or-later
// The program with windows against its targets: the time from start to a
// shown, idle main window, and the window thread's longest stall while a
// DVD plays.
//   brivane-window-bench start PROGRAM_DIR          start-up in this process
//   brivane-window-bench play PROGRAM_DIR MOVIE SECONDS
// Prints one JSON object on stdout.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto processStart = Clock::now();
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s start|play PROGRAM_DIR [MOVIE SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  QApplication app(argc, argv);
  brivane::app::GuiMessageSink sink;
  QStringList boxes;
  sink.setShower([&](const brivane::app::GuiMessageSink::Box& b) {
    boxes << b.text;
    return false;
  });
  brivane::app::Session session;
  std::string why;
  const std::string dir = argv[2];
  if (!session.startUp({dir, dir}, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  session.player().setSoundOutput(brivane::SoundOutput::Null);
  brivane::app::MainWindow window(session);
  window.show();
  double shownMs = -1;
  // Idle: the first time the event loop has nothing left to do.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &window, [&] {
                     if (shownMs < 0 && window.isVisible()) shownMs = msSince(processStart);
                   });

  if (mode == "start") {
    QTimer::singleShot(0, &app, [&] { QTimer::singleShot(0, &app, &QCoreApplication::quit); });
    app.exec();
    std::printf("{\"startToIdleMs\": %.1f, \"targetMs\": 400}\n", shownMs);
    window.closeWithoutAsking();
    return 0;
  }
  if (argc < 5) return 2;
  const QString movie = QString::fromLocal8Bit(argv[3]);
  const int seconds = std::atoi(argv[4]);
  // The longest gap between two turns of the event loop while it plays: a
  // 1 ms timer is late by as much as the loop was held up.
  double worstGapMs = 0;
  auto last = Clock::now();
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, &app, [&] {
    const auto now = Clock::now();
    worstGapMs =
        std::max(worstGapMs, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });
  QTimer::singleShot(0, &app, [&] {
    if (!window.openMovieFile(movie)) {
      app.exit(1);
      return;
    }
    window.play();
    last = Clock::now();
    probe.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  });
  const int code = app.exec();
  const auto stats = session.player().stats();
  window.closeWithoutAsking();
  std::printf(
      "{\"worstLoopGapMs\": %.1f, \"targetMs\": 50, \"seconds\": %d, \"shown\": %lld, "
      "\"dropped\": %lld, \"boxes\": %lld}\n",
      worstGapMs, seconds, static_cast<long long>(stats.shown),
      static_cast<long long>(stats.dropped), static_cast<long long>(boxes.size()));
  return code;
}
