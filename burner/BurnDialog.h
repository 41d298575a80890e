// SPDX-License-Identifier: GPL-2.0-or-later
// The burn dialog: a drive or an image file, speed, simulation, the disc's
// title, progress with the time left, cancel. The job runs on a thread of
// its own; its reports come back to the dialog's thread as queued calls.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "burner/DiscDecoder.h"
#include "burner/Drives.h"
#include "burner/FoxBurner.h"
#include "burner/ImageWriter.h"

namespace Ui {
class BurnDialog;
}

namespace brivane::burner {

class BurnDialog : public QDialog {
  Q_OBJECT
 public:
  // The project's files and options, the page's progress (called on the
  // job's thread as well), the image file offered.
  BurnDialog(QWidget* parent, const QString& title, std::vector<std::string> files,
             const FoxBurnOptions& options, DiscProgress pageProgress, const QString& imagePath);
  ~BurnDialog() override;
  // 0 made, 1 closed without, 2 failed.
  int outcome() const { return m_outcome; }
  bool running() const { return m_job.joinable(); }

 public slots:
  void reject() override;

 private:
  void fillTargets();
  void fillSpeeds();
  bool imageChosen() const;
  std::vector<DiscSource> sources() const;
  int64_t capacitySectors() const;
  // None when the user keeps an image that is already there.
  std::optional<ImageRequest> imageRequest();
  DriveBurnRequest driveRequest() const;
  DiscProgress jobProgress();
  void start();
  void chooseImage();
  void targetChanged();
  void showProgress(double percent, const QString& text);
  void finished(const JobResult& result);

  std::unique_ptr<Ui::BurnDialog> m_ui;
  std::vector<std::string> m_files;
  FoxBurnOptions m_options;
  DiscProgress m_page;
  std::thread m_job;
  std::atomic<bool> m_cancel{false};
  qint64 m_startMs = 0;
  int m_outcome = 1;
};

}  // namespace brivane::burner
