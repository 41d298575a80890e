// SPDX-License-Identifier: GPL-2.0-or-later
// The program's window on a session of its own, as the window tests drive it:
// settings in a fresh folder, sound timed by the null device (no test needs a
// sound card), and every message box recorded and answered instead of shown.
#pragma once

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <memory>
#include <string>

#include "app/main/MainWindow.h"
#include "app/main/MessageBoxes.h"
#include "app/main/Session.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPaths.h"

namespace brivane::test {

class WindowFixture {
 protected:
  using Box = app::GuiMessageSink::Box;

  // From the test's init(): a fresh folder named after tag, its settings
  // folder, and the recording message sink.
  void setUpWindowFixture(const std::string& tag) {
    m_dir = freshTempDir(tag);
    m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir + "/config");
    m_sink = std::make_unique<app::GuiMessageSink>();
    m_boxes.clear();
    m_answer = false;
    m_shownOnWindowThread = true;
    m_sink->setShower([this](const Box& box) {
      m_shownOnWindowThread = m_shownOnWindowThread && QThread::currentThread() == qApp->thread();
      m_boxes << box;
      return m_answer;
    });
  }
  // From the test's cleanup(): the window closes as on exit, then the
  // session, the sink and the settings folder's variable go, in that order.
  void tearDownWindowFixture() {
    closeWindow();
    m_session.reset();
    m_sink.reset();
    m_config.reset();
  }

  // A new session started as the program starts it, after any window and
  // session before it have closed as on exit.
  void startSession() {
    closeWindow();
    m_session = std::make_unique<app::Session>();
    std::string why;
    QVERIFY2(m_session->startUp({m_dir, binDir()}, &why), why.c_str());
    m_session->player().setSoundOutput(SoundOutput::Null);
  }
  // The offscreen tests draw with the painter; allowGpu puts the movie box
  // on OpenGL where the display has it.
  void createWindow(bool trayAvailable = false, bool allowGpu = false) {
    m_window = std::make_unique<app::MainWindow>(*m_session, nullptr, allowGpu, trayAvailable);
  }
  void showWindow(int width = 900, int height = 700) {
    m_window->resize(width, height);
    m_window->show();
  }
  void closeWindow() {
    if (m_window) m_window->closeWithoutAsking();
    m_window.reset();
  }

  // The boxes so far as "caption: text | ...", for failure messages.
  QByteArray boxesText() const {
    QStringList texts;
    for (const auto& b : m_boxes) texts << b.caption + ": " + b.text;
    return texts.join(" | ").toUtf8();
  }
  QStringList boxTexts(Box::Kind kind) const {
    QStringList texts;
    for (const auto& b : m_boxes)
      if (b.kind == kind) texts << b.text;
    return texts;
  }

  std::string m_dir;
  std::unique_ptr<ScopedEnv> m_config;
  std::unique_ptr<app::GuiMessageSink> m_sink;
  std::unique_ptr<app::Session> m_session;
  std::unique_ptr<app::MainWindow> m_window;
  QList<Box> m_boxes;
  bool m_answer = false;  // what every question is answered
  bool m_shownOnWindowThread = true;
};

}  // namespace brivane::test
