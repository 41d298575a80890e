// SPDX-License-Identifier: GPL-2.0-or-later
// The window an input module shows while it scans a movie for its streams:
// a progress bar and how many video and audio streams it found so far.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class ParserWindow;
}

namespace brivane::app {

class ParserWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ParserWindow(QWidget* parent = nullptr);
  ~ParserWindow() override;

  // Controls by the ids the modules use: the progress bar (1154, 0-100) and
  // the video and audio count labels (1030, 1031). Other ids are ignored.
  // Each change is painted at once: the scan keeps the event loop busy.
  void setControlText(uint32_t controlId, const QString& text);
  void setProgress(uint32_t controlId, int percent);

  int progress() const;
  QString videoCount() const;
  QString audioCount() const;

 private:
  std::unique_ptr<Ui::ParserWindow> m_ui;
};

}  // namespace brivane::app
