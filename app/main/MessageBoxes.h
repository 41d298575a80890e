// SPDX-License-Identifier: GPL-2.0-or-later
// The three message boxes of the program with windows. Whichever thread
// reports, the box is shown on the window thread: information and warnings
// are queued there and the reporting thread goes on; a question or a fatal
// box waits for the window thread to answer.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/UserMessages.h"

namespace brivane::app {

class GuiMessageSink : public QObject, public platform::UserMessageSink {
  Q_OBJECT
 public:
  // Lives on the thread that creates it (the window thread) and installs
  // itself as the process's sink; the destructor puts the stderr sink back.
  explicit GuiMessageSink(QObject* parent = nullptr);
  ~GuiMessageSink() override;

  // The boxes' owner; none when null or gone.
  void setOwner(QWidget* owner) { m_owner = owner; }

  void information(const std::string& text) override;
  void warning(const std::string& text) override;
  // Yes = true. From another thread this waits until the window thread has
  // shown the box: that thread must not be waiting for the caller then.
  bool question(const std::string& text) override;
  void fatal(const std::string& text) override;
  // An information box that waits for nobody: it comes up once the event
  // loop runs again and stays beside the window until closed.
  void note(const std::string& text);

  // Where boxes go when a test replaces the modal box: every box is handed
  // to it on the window thread instead of being shown.
  struct Box {
    enum Kind { Information, Warning, Question, Fatal, Note } kind;
    QString caption, text;
  };
  using Shower = std::function<bool(const Box&)>;
  void setShower(Shower shower) { m_shower = std::move(shower); }

 signals:
  // A box has been shown (or handed to the shower), on the window thread.
  void shown(int kind, const QString& text);

 private:
  bool show(Box::Kind kind, const std::string& text);
  bool showHere(const Box& box);

  QPointer<QWidget> m_owner;
  Shower m_shower;
};

}  // namespace brivane::app
