// SPDX-License-Identifier: GPL-2.0-or-later
// The keys people expect of a desktop movie player: Ctrl+O, Space, Left and
// Right, Home and End, F11 and F1; I, O and Escape for the range to rip. They are window shortcuts,
// so a text field that uses the key (Space, the arrows, Home and End in the From/To fields) keeps
// it, and they also reach the movie box while it is a window of its own over the whole screen.
#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace brivane::app {

class PlayerKeys : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSeekStepSeconds = 5;

  // window: the main window; movieBox: the movie box, whose own window
  // (while full screen) hears the player's keys.
  PlayerKeys(QWidget* window, QWidget* movieBox);

 signals:
  void openFileRequested();
  void playPauseRequested();
  // Forward (positive) or back by that many seconds of the movie.
  void seekRequested(int seconds);
  void firstPictureRequested();
  void lastPictureRequested();
  void fullScreenRequested();
  void helpRequested();
  // From (I) or To (O) to the time being heard; Escape: the whole movie.
  void markFromRequested();
  void markToRequested();
  void clearRangeRequested();

 private:
  QAction* bind(const QKeySequence& key, void (PlayerKeys::*signal)());
};

}  // namespace brivane::app
