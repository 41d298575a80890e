// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes shown on the window thread.
#include "app/main/MessageBoxes.h"

#include <QMessageBox>
#include <QThread>

namespace brivane::app {

// Installs this object as the process's message sink as soon as it exists, so the most recently
// made sink receives every report.
GuiMessageSink::GuiMessageSink(QObject* parent) : QObject(parent) {
  platform::setUserMessages(this);
}

// Uninstalls only while it is still the installed sink; a sink installed after this one keeps its
// place.
GuiMessageSink::~GuiMessageSink() {
  if (&platform::userMessages() == this) platform::setUserMessages(nullptr);
}

void GuiMessageSink::information(const std::string& text) { show(Box::Information, text); }
void GuiMessageSink::warning(const std::string& text) { show(Box::Warning, text); }
bool GuiMessageSink::question(const std::string& text) { return show(Box::Question, text); }
// An empty text is replaced by the default fatal text.
void GuiMessageSink::fatal(const std::string& text) {
  show(Box::Fatal, text.empty() ? platform::kFatalDefaultText : text);
}

void GuiMessageSink::note(const std::string& text) {
  // Shown from the event loop even on the window thread: whatever the caller
  // is doing (an open) finishes first, and the note comes over its result.
  QMetaObject::invokeMethod(
      this, [this, text] { show(Box::Note, text); }, Qt::QueuedConnection);
}

// Picks the caption by kind: a note uses the information caption and a fatal box the warning
// caption.
bool GuiMessageSink::show(Box::Kind kind, const std::string& text) {
  Box box{kind, {}, QString::fromStdString(text)};
  switch (kind) {
    case Box::Information:
    case Box::Note:
      box.caption = platform::kInformationCaption;
      break;
    case Box::Question:
      box.caption = platform::kQuestionCaption;
      break;
    case Box::Warning:
    case Box::Fatal:
      box.caption = platform::kWarningCaption;
      break;
  }
  // On the window thread the box is shown directly, so a question's answer comes back at once.
  if (QThread::currentThread() == thread()) return showHere(box);
  // From another thread these three kinds are queued with a copy of the box and return false at
  // once, without waiting for the box.
  if (kind == Box::Information || kind == Box::Warning || kind == Box::Note) {
    QMetaObject::invokeMethod(
        this, [this, box] { showHere(box); }, Qt::QueuedConnection);
    return false;
  }
  // A question or a fatal box blocks the reporting thread until the window thread has run the
  // lambda; only because of that wait can answer be captured by reference.
  bool answer = false;
  QMetaObject::invokeMethod(
      this, [this, box, &answer] { answer = showHere(box); }, Qt::BlockingQueuedConnection);
  return answer;
}

// A set shower takes every box instead of a dialog; otherwise the owner is null once the widget is
// gone, and the box then has no parent.
bool GuiMessageSink::showHere(const Box& box) {
  bool answer = false;
  if (m_shower) {
    answer = m_shower(box);
  } else {
    QWidget* owner = m_owner.data();
    switch (box.kind) {
      case Box::Information:
        QMessageBox::information(owner, box.caption, box.text);
        break;
      case Box::Warning:
      case Box::Fatal:
        QMessageBox::warning(owner, box.caption, box.text);
        break;
      // A note is a heap box that is not modal and deletes itself on close, so it returns without
      // waiting; its object name lets it be found among the window's children.
      case Box::Note: {
        auto* note = new QMessageBox(QMessageBox::Information, box.caption, box.text,
                                     QMessageBox::Ok, owner);
        note->setObjectName("note");
        note->setWindowModality(Qt::NonModal);
        note->setAttribute(Qt::WA_DeleteOnClose);
        note->show();
        break;
      }
      // Anything but Yes, closing the box included, counts as No.
      case Box::Question: {
        QMessageBox question(QMessageBox::NoIcon, box.caption, box.text,
                             QMessageBox::Yes | QMessageBox::No, owner);
        answer = question.exec() == QMessageBox::Yes;
        break;
      }
    }
  }
  // Emitted after a modal box has closed, right away for a note, and after the shower has
  // returned.
  emit shown(box.kind, box.text);
  return answer;
}

}  // namespace brivane::app
