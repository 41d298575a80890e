// SPDX-License-Identifier: GPL-2.0-or-later
// The erase dialog: which drive, fast or full, progress. An erase cannot be
// stopped once the drive has it, so the dialog stays until it ends.
#pragma once

#include <QDialog>
#include <thread>

#include "burner/ImageWriter.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace brivane::burner {

class EraseDialog : public QDialog {
  Q_OBJECT
 public:
  EraseDialog(QWidget* parent, const QString& title);
  ~EraseDialog() override;
  int outcome() const { return m_outcome; }

 public slots:
  void reject() override;

 private:
  void start();
  void finished(const JobResult& result);

  QComboBox* m_drive;
  QRadioButton* m_fast;
  QRadioButton* m_full;
  QProgressBar* m_progress;
  QLabel* m_status;
  QPushButton* m_erase;
  QPushButton* m_close;
  std::thread m_job;
  int m_outcome = 1;
};

}  // namespace brivane::burner
