// SPDX-License-Identifier: GPL-2.0-or-later
// The program with windows against its targets: the time from start to a
// shown, idle main window, and the window thread's longest stall while a
// DVD plays.
//   brivane-window-bench start PROGRAM_DIR          start-up in this process
//   brivane-window-bench play PROGRAM_DIR MOVIE SECONDS
// Prints one JSON object on stdout. With BRIVANE_BENCH_TRACE set, every event
// of the window thread that took over 20 ms while the movie played is listed
// on stderr (receiver class and QEvent type).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"
#include "app/player/PlayerPage.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Times every event the window thread delivers, so that a long stall names
// what held it: the receiver's class and the event's type.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (receiver == m_painted && event->type() == QEvent::Expose) {
      const bool result = QApplication::notify(receiver, event);
      m_painted = nullptr;
      return result;
    }
    if (!m_timing || QThread::currentThread() != thread())
      return QApplication::notify(receiver, event);
    // Read now: the event may be gone once delivered.
    const QEvent::Type type = event->type();
    const QString receiverClass = receiver->metaObject()->className();
    const auto start = Clock::now();
    ++m_depth;
    const bool result = QApplication::notify(receiver, event);
    --m_depth;
    const double ms = msSince(start);
    // The event that ended the play is not part of it; an event delivered
    // inside another one is part of the outer one's time.
    if (!m_timing || m_depth > 0) return result;
    if (ms > 20 && std::getenv("BRIVANE_BENCH_TRACE"))
      std::fprintf(stderr, "at %.0f: %.0f ms %s %d\n", msSince(m_t0), ms, qPrintable(receiverClass),
                   int(type));
    if (ms > m_worstMs) {
      m_worstMs = ms;
      m_worstWhat = QString("%1 %2").arg(receiverClass).arg(int(type));
    }
    return result;
  }
  void startTiming() {
    m_timing = true;
    m_t0 = Clock::now();
  }
  void stopTiming() { m_timing = false; }
  // The window is drawn once its first expose event has been handled.
  void watchFirstPaint(QObject* window) { m_painted = window; }
  bool painted() const { return m_painted == nullptr; }
  double worstMs() const { return m_worstMs; }
  const QString& worstWhat() const { return m_worstWhat; }

 private:
  bool m_timing = false;
  Clock::time_point m_t0;
  QObject* m_painted = nullptr;
  int m_depth = 0;
  double m_worstMs = 0;
  QString m_worstWhat;
};

}  // namespace

int main(int argc, char** argv) {
  const auto processStart = Clock::now();
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s start|play PROGRAM_DIR [MOVIE SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  TimedApplication app(argc, argv);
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
  // The module's own choice of sound track: no stream selector waits for a
  // person.
  window.setModuleWindows(nullptr);
  window.show();
  app.watchFirstPaint(window.windowHandle());
  double shownMs = -1;
  // Shown and idle: the first time the event loop has nothing left to do
  // after the window was drawn.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &window, [&] {
                     if (shownMs < 0 && app.painted()) {
                       shownMs = msSince(processStart);
                       if (mode == "start") QCoreApplication::quit();
                     }
                   });

  if (mode == "start") {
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
  // Play starts once the window is shown and idle: its first paint belongs
  // to the start-up, timed above.
  auto* started = new QObject(&window);
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   started, [&, started] {
                     if (shownMs < 0) return;
                     delete started;
                     QTimer::singleShot(0, &app, [&] {
                       if (!window.openMovieFile(movie)) {
                         app.exit(1);
                         return;
                       }
                       window.play();
                       last = Clock::now();
                       probe.start();
                       app.startTiming();
                       QTimer::singleShot(seconds * 1000, &app, [&] {
                         // The exit closes the window: not part of the play.
                         probe.stop();
                         app.stopTiming();
                         QCoreApplication::quit();
                       });
                     });
                   });
  const int code = app.exec();
  const auto stats = session.player().stats();
  const bool onGpu = window.playerPage()->movieBoxOnGpu();
  window.closeWithoutAsking();
  std::printf(
      "{\"worstLoopGapMs\": %.1f, \"targetMs\": 50, \"seconds\": %d, \"worstEventMs\": %.1f, "
      "\"worstEvent\": \"%s\", \"shown\": %lld, \"dropped\": %lld, \"boxes\": %lld, "
      "\"movieBox\": \"%s\"}\n",
      worstGapMs, seconds, app.worstMs(), qPrintable(app.worstWhat()),
      static_cast<long long>(stats.shown), static_cast<long long>(stats.dropped),
      static_cast<long long>(boxes.size()), onGpu ? "gl" : "painter");
  return code;
}
