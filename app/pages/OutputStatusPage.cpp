// SPDX-License-Identifier: GPL-2.0-or-later
// The output status page.
#include "app/pages/OutputStatusPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/dialogs/AdvancedOptionsDialog.h"
#include "app/main/RipRunner.h"
#include "app/widgets/Icons.h"

namespace brivane::app {

namespace {
QLineEdit* field(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  edit->setReadOnly(true);
  return edit;
}
}  // namespace

OutputStatusPage::OutputStatusPage(RipRunner& runner, QWidget* parent)
    : QWidget(parent), m_runner(runner) {
  setObjectName("outputStatusPage");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  auto* group = new QGroupBox(QStringLiteral("Output Status"), this);
  outer->addWidget(group);
  auto* grid = new QGridLayout(group);

  m_outputLine = new QLabel(QStringLiteral("Output..."));
  m_outputLine->setObjectName("outputLine");
  m_outputLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_progress = new QProgressBar;
  m_progress->setObjectName("progressBar");
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  grid->addWidget(m_outputLine, 0, 0, 1, 6);
  grid->addWidget(m_progress, 1, 0, 1, 6);

  m_type = field("outputTypeField");
  m_rate = field("rateField");
  m_format = field("formatField");
  m_bitrate = field("bitrateField");
  m_mode = field("modeField");
  m_fps = field("fpsField");
  m_remaining = field("remainingField");
  m_elapsed = field("elapsedField");
  const std::pair<const char*, QLineEdit*> fields[] = {{"Output Type:", m_type},
                                                       {"Samp. Freq:", m_rate},
                                                       {"Format:", m_format},
                                                       {"Bitrate:", m_bitrate},
                                                       {"Mode:", m_mode},
                                                       {"Fps:", m_fps},
                                                       {"Elapsed Time:", m_elapsed},
                                                       {"Remaining Time:", m_remaining}};
  int i = 0;
  for (const auto& [label, edit] : fields) {
    grid->addWidget(new QLabel(QString::fromUtf8(label)), 2 + i / 3, (i % 3) * 2);
    grid->addWidget(edit, 2 + i / 3, (i % 3) * 2 + 1);
    ++i;
  }

  m_cancel = new QPushButton(icon(IconId::Stop), QStringLiteral("&Cancel"));
  m_cancel->setObjectName("cancelButton");
  m_rip = new QPushButton(icon(IconId::Rip), QStringLiteral("&Rip Audio"));
  m_rip->setObjectName("ripButton");
  m_cdMaker = new QPushButton(QStringLiteral("CD Ma&ker"));
  m_cdMaker->setObjectName("cdMakerButton");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_rip);
  buttons->addWidget(m_cdMaker);
  grid->addLayout(buttons, 5, 0, 1, 6);
  outer->addStretch();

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
