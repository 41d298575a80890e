// SPDX-License-Identifier: GPL-2.0-or-later
// The output status page.
#include "app/pages/OutputStatusPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/dialogs/AdvancedOptionsDialog.h"
#include "app/pages/FollowedRip.h"
#include "app/widgets/Icons.h"
#include "ui_OutputStatusPage.h"

namespace brivane::app {

OutputStatusPage::OutputStatusPage(FollowedRip& runner, QWidget* parent)
    : QWidget(parent), m_runner(runner) {
  Ui::OutputStatusPage form;
  form.setupUi(this);
  m_outputLine = form.outputLine;
  m_progress = form.progressBar;
  m_type = form.outputTypeField;
  m_rate = form.rateField;
  m_format = form.formatField;
  m_bitrate = form.bitrateField;
  m_mode = form.modeField;
  m_fps = form.fpsField;
  m_remaining = form.remainingField;
  m_elapsed = form.elapsedField;
  m_cancel = form.cancelButton;
  m_rip = form.ripButton;
  m_cdMaker = form.cdMakerButton;
  m_cancel->setIcon(icon(IconId::Stop));
  m_rip->setIcon(icon(IconId::Rip));

  connect(m_cancel, &QPushButton::clicked, this, &OutputStatusPage::cancel);
  connect(m_rip, &QPushButton::clicked, this, &OutputStatusPage::ripOptionsRequested);
  connect(m_cdMaker, &QPushButton::clicked, this, &OutputStatusPage::cdMakerRequested);
  m_timer.setInterval(kPeriodMs);
  connect(&m_timer, &QTimer::timeout, this, &OutputStatusPage::tick);
  setRunning(false);
}

void OutputStatusPage::setRunning(bool running) {
  m_cancel->setEnabled(running);
  m_rip->setEnabled(!running);
  m_cdMaker->setEnabled(!running);
}

void OutputStatusPage::showOutput(const std::string& path) {
  if (path == m_shownOutput) return;
  m_shownOutput = path;
  m_outputLine->setText(QStringLiteral("Outputs audio to %1").arg(QString::fromStdString(path)));
}

void OutputStatusPage::follow() {
  const rip::RipJob* job = m_runner.job();
  if (!job || !job->running()) return;
  m_shownOutput.clear();
  m_shownPercent = -1;
  showOutput(job->currentOutput());
  m_progress->setValue(0);
  m_type->setText(m_runner.kind() == rip::RipKind::Mp3 ? QStringLiteral("MP3")
                                                       : QStringLiteral("WAVE"));
  // The rate the files are written at, which for an MP3 rip at the movie's
  // own rate is not the rate chosen for WAV files.
  m_rate->setText(QString::number(job->outputRateHz()));
  AudioStreamInfo info;
  const StreamPropertyTexts texts =
      streamPropertyTexts(m_runner.soundInfo(&info) ? &info : nullptr);
  m_format->setText(texts.format);
  m_bitrate->setText(texts.bitrate);
  m_mode->setText(texts.channels);
  m_fps->setText(QStringLiteral("N/A"));
  m_elapsed->setText(QString::fromStdString(rip::formatClock(0)));
  m_remaining->setText(QString::fromStdString(rip::formatClock(0)));
  setRunning(true);
  m_timer.start();
}

void OutputStatusPage::cancel() {
  if (m_cancel->isEnabled()) m_runner.cancel();
}

void OutputStatusPage::tick() {
  const rip::RipJob* job = m_runner.job();
  if (!job) {
    m_timer.stop();
    setRunning(false);
    return;
  }
  // The job's end shows a message box, whose event loop runs this timer.
  if (m_inTick) return;
  m_inTick = true;
  // The page shows the end before the box that tells how the job ended
  // comes up over it.
  if (m_runner.workerEnded()) {
    m_progress->setValue(100);
    setRunning(false);
  }
  const bool ended = m_runner.tick();
  m_inTick = false;
  // A job may also have been ended and cleaned up by someone else (a
  // cancel on closing or on opening another movie).
  if (ended || !job->running()) {
    m_timer.stop();
    m_progress->setValue(100);
    setRunning(false);
    emit jobEnded(m_runner.kind(), job->outcome(), job->filesWritten());
    return;
  }
  showOutput(job->currentOutput());
  const int percent = static_cast<int>(job->progress());
  m_progress->setValue(percent);
  if (percent != m_shownPercent) {
    m_shownPercent = percent;
    emit progressChanged(percent);
  }
  m_elapsed->setText(QString::fromStdString(job->clock().elapsedText()));
  m_remaining->setText(QString::fromStdString(job->clock().remainingText()));
}

}  // namespace brivane::app
