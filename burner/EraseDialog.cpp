// SPDX-License-Identifier: GPL-2.0-or-later
// The erase dialog.
#include "burner/EraseDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "burner/Drives.h"

namespace brivane::burner {

EraseDialog::EraseDialog(QWidget* parent, const QString& title) : QDialog(parent) {
  setWindowTitle(title);
  auto* form = new QFormLayout;
  m_drive = new QComboBox;
  m_drive->setObjectName("drive");
  DriveScan scan = scanDrives();
  for (const DriveInfo& d : scan.drives)
    if (d.writesCd)
      m_drive->addItem(QString::fromStdString(d.vendor + " " + d.product + " (" + d.address + ")"),
                       QString::fromStdString(d.address));
  form->addRow(tr("&Drive:"), m_drive);
  m_fast = new QRadioButton(tr("&Fast: the contents table only (a minute)"));
  m_full = new QRadioButton(tr("F&ull: the whole disc (as long as burning it)"));
  m_fast->setChecked(true);
  form->addRow(QString(), m_fast);
  form->addRow(QString(), m_full);
  m_progress = new QProgressBar;
  m_progress->setRange(0, 1000);
  m_status = new QLabel;
  m_status->setObjectName("status");
  m_status->setWordWrap(true);
  m_erase = new QPushButton(tr("&Erase"));
  m_erase->setObjectName("erase");
  m_close = new QPushButton(tr("Close"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_erase);
  buttons->addWidget(m_close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_progress);
  layout->addWidget(m_status);
  layout->addLayout(buttons);
  setMinimumWidth(420);
  if (!scan.ok) {
    m_status->setText(QString::fromStdString(scan.error));
  } else if (m_drive->count() == 0) {
    m_status->setText(tr("No CD writer was found."));
  }
  m_erase->setEnabled(m_drive->count() > 0);
  connect(m_erase, &QPushButton::clicked, this, &EraseDialog::start);
  connect(m_close, &QPushButton::clicked, this, &EraseDialog::reject);
}

EraseDialog::~EraseDialog() {
  if (m_job.joinable()) m_job.join();
}

void EraseDialog::start() {
  const std::string address = m_drive->currentData().toString().toStdString();
  const bool full = m_full->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_drive, m_fast, m_full, m_erase, m_close})
    w->setEnabled(false);
  m_status->setText(tr("Erasing..."));
  DiscProgress progress;
  progress.writing = [this](double percent, const std::string& state) {
    QMetaObject::invokeMethod(
        this,
        [this, percent, state] {
          m_progress->setValue(static_cast<int>(percent * 10));
          m_status->setText(QString::fromStdString(state));
        },
        Qt::QueuedConnection);
  };
  m_job = std::thread([this, address, full, progress] {
    JobResult result = eraseDisc(address, full, progress);
    QMetaObject::invokeMethod(
        this, [this, result] { finished(result); }, Qt::QueuedConnection);
  });
}

void EraseDialog::finished(const JobResult& result) {
  if (m_job.joinable()) m_job.join();
  m_outcome = result.ok ? 0 : 2;
  m_progress->setValue(result.ok ? 1000 : 0);
  m_status->setText(QString::fromStdString(result.message));
  for (QWidget* w : std::initializer_list<QWidget*>{m_drive, m_fast, m_full, m_erase, m_close})
    w->setEnabled(true);
}

void EraseDialog::reject() {
  if (m_job.joinable()) return;  // the drive cannot be stopped
  QDialog::reject();
}

}  // namespace brivane::burner
