// SPDX-License-Identifier: GPL-2.0-or-later
// The output status page: follows the running rip with a 100 ms timer (the
// file being written, progress, elapsed and remaining time) and offers
// Cancel. How the job ended is told by the job; the page says which page
// comes next.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "rip/RipJob.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace brivane::app {

class FollowedRip;

class OutputStatusPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPeriodMs = 100;

  explicit OutputStatusPage(FollowedRip& runner, QWidget* parent = nullptr);

  // Fills the fields of the job the runner has just started and follows it.
  void follow();
  bool following() const { return m_timer.isActive(); }

  QLabel* outputLine() const { return m_outputLine; }
  QProgressBar* progressBar() const { return m_progress; }
  QLineEdit* outputTypeField() const { return m_type; }
  QLineEdit* rateField() const { return m_rate; }
  QLineEdit* formatField() const { return m_format; }
  QLineEdit* bitrateField() const { return m_bitrate; }
  QLineEdit* modeField() const { return m_mode; }
  QLineEdit* fpsField() const { return m_fps; }
  QLineEdit* remainingField() const { return m_remaining; }
  QLineEdit* elapsedField() const { return m_elapsed; }
  QPushButton* cancelButton() const { return m_cancel; }
  QPushButton* ripButton() const { return m_rip; }
  QPushButton* cdMakerButton() const { return m_cdMaker; }

 public slots:
  // The 100 ms timer.
  void tick();
  void cancel();

 signals:
  // While the job runs, at each change of the whole percent.
  void progressChanged(int percent);
  // The job ended and was cleaned up; the job has told the user how.
  void jobEnded(brivane::rip::RipKind kind, brivane::rip::RipOutcome outcome,
                const std::vector<std::string>& files);
  void ripOptionsRequested();
  void cdMakerRequested();

 private:
  void setRunning(bool running);
  void showOutput(const std::string& path);

  FollowedRip& m_runner;
  QTimer m_timer;
  std::string m_shownOutput;
  int m_shownPercent = -1;
  bool m_inTick = false;
  QLabel* m_outputLine = nullptr;
  QProgressBar* m_progress = nullptr;
  QLineEdit* m_type = nullptr;
  QLineEdit* m_rate = nullptr;
  QLineEdit* m_format = nullptr;
  QLineEdit* m_bitrate = nullptr;
  QLineEdit* m_mode = nullptr;
  QLineEdit* m_fps = nullptr;
  QLineEdit* m_remaining = nullptr;
  QLineEdit* m_elapsed = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_rip = nullptr;
  QPushButton* m_cdMaker = nullptr;
};

}  // namespace brivane::app
