// SPDX-License-Identifier: GPL-2.0-or-later
// The player's keys.
#include "app/main/PlayerKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace brivane::app {

// Every action is owned by this object, and the object is owned by the window.
PlayerKeys::PlayerKeys(QWidget* window, QWidget* movieBox) : QObject(window) {
  window->addAction(bind(QKeySequence(Qt::CTRL | Qt::Key_O), &PlayerKeys::openFileRequested));
  window->addAction(bind(QKeySequence(Qt::Key_F1), &PlayerKeys::helpRequested));
  // Escape in the full-screen box brings the window back instead.
  window->addAction(bind(QKeySequence(Qt::Key_Escape), &PlayerKeys::clearRangeRequested));
  // Left and Right have no plain signal because seekRequested takes seconds; each is connected on
  // its own, Left sending -5 and Right +5.
  QAction* back = bind(QKeySequence(Qt::Key_Left), nullptr);
  connect(back, &QAction::triggered, this, [this] { emit seekRequested(-kSeekStepSeconds); });
  QAction* forward = bind(QKeySequence(Qt::Key_Right), nullptr);
  connect(forward, &QAction::triggered, this, [this] { emit seekRequested(kSeekStepSeconds); });
  // These actions are added to the window and also to the movie box when there is one; Ctrl+O, F1
  // and Escape reach the window only.
  for (QAction* a : {bind(QKeySequence(Qt::Key_Space), &PlayerKeys::playPauseRequested), back,
                     forward, bind(QKeySequence(Qt::Key_Home), &PlayerKeys::firstPictureRequested),
                     bind(QKeySequence(Qt::Key_End), &PlayerKeys::lastPictureRequested),
                     bind(QKeySequence(Qt::Key_F11), &PlayerKeys::fullScreenRequested),
                     bind(QKeySequence(Qt::Key_I), &PlayerKeys::markFromRequested),
                     bind(QKeySequence(Qt::Key_O), &PlayerKeys::markToRequested)}) {
    window->addAction(a);
    if (movieBox) movieBox->addAction(a);
  }
}

// A window shortcut fires while the window of a widget holding the action is active; a null signal
// leaves the action unconnected for the caller.
QAction* PlayerKeys::bind(const QKeySequence& key, void (PlayerKeys::*signal)()) {
  auto* action = new QAction(this);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  if (signal) connect(action, &QAction::triggered, this, signal);
  return action;
}

}  // namespace brivane::app
