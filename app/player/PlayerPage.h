// SPDX-License-Identifier: GPL-2.0-or-later
// The player page below the toolbar: the movie box, the player buttons
// (Begin, Play, Stop, End, Full Screen), the time track, and the frame that
// will hold the job pages. It only displays and forwards: the main window
// carries the commands out on the engine's player.
#pragma once

#include <QWidget>
#include <memory>

#include "app/player/MovieBox.h"

class QPushButton;
class QSlider;
class QSplitter;
class QStackedLayout;

namespace Ui {
class PlayerPage;
}

namespace brivane::app {

class WaveformStrip;

class PlayerPage : public QWidget {
  Q_OBJECT
 public:
  // allowGpu false keeps the movie box on the painter path.
  explicit PlayerPage(QWidget* parent = nullptr, bool allowGpu = true);
  ~PlayerPage() override;

  // The movie box's display, for the player; null once taken.
  std::unique_ptr<MovieDisplay> takeDisplay() { return std::move(m_box.display); }
  QWidget* movieBox() const { return m_box.widget; }
  bool movieBoxOnGpu() const { return m_box.gpu; }

  QPushButton* beginButton() const;
  QPushButton* playButton() const;
  QPushButton* stopButton() const;
  QPushButton* endButton() const;
  QPushButton* fullScreenButton() const;
  QSlider* timeTrack() const;
  // The sound's outline under the time track, as wide as the window.
  WaveformStrip* waveformStrip() const { return m_strip; }
  // Where the job pages go.
  QWidget* jobPageFrame() const;
  // Between the player above and the job pages below.
  QSplitter* splitter() const;

  // Keeps the job pages' area as tall as the page in front can use: a page
  // whose contents cannot grow gets its preferred height and the movie box
  // the rest; one that can (the CD maker's file list) gets the height the
  // user last dragged the splitter to.
  void followJobPages(QStackedLayout* pages);
  // That height in pixels; 0 until the user chose one.
  int jobPaneHeight() const { return m_jobPaneHeight; }
  void setJobPaneHeight(int pixels);

  // The time the track's tooltip shows.
  void setTimeText(const QString& text);
  const QString& timeText() const { return m_timeText; }

  // Moves the track unless the user drags it.
  void setTrackPosition(int permille);
  bool trackDragged() const;

  // Play turns into Pause while the movie plays.
  void showPlaying(bool playing);
  bool showsPlaying() const { return m_playing; }
  // With false, Begin and End give their Alt keys up to a job page that
  // uses the same letters.
  void setBeginEndMnemonics(bool on);

  // The movie box over the whole screen, or back in the page.
  void setFullScreen(bool on);
  bool isFullScreen() const { return m_fullScreen; }

 signals:
  void beginClicked();
  void playClicked();
  void stopClicked();
  void endClicked();
  // The user let go of the track's thumb (or moved it by keys or a click on
  // the track) at permille.
  void seekRequested(int permille);
  // Full screen was left (a click in the box, or Escape).
  void fullScreenLeft();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitJobPage(QWidget* page);
  void applyJobPaneHeight();

  std::unique_ptr<Ui::PlayerPage> m_ui;
  MovieBox m_box;
  WaveformStrip* m_strip = nullptr;
  QString m_timeText;
  bool m_fullScreen = false;
  bool m_jobPageGrows = false;
  int m_jobPaneHeight = 0;
  bool m_playing = false;
};

}  // namespace brivane::app
