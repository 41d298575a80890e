// SPDX-License-Identifier: GPL-2.0-or-later
// The erase dialog: which drive, fast or full, progress. An erase cannot be
// stopped once the drive has it, so the dialog stays until it ends.
#pragma once

#include <QDialog>
#include <memory>
#include <thread>

#include "burner/ImageWriter.h"

namespace Ui {
class EraseDialog;
}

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
  void setControlsEnabled(bool enabled);

  std::unique_ptr<Ui::EraseDialog> m_ui;
  std::thread m_job;
  int m_outcome = 1;
};

}  // namespace brivane::burner
