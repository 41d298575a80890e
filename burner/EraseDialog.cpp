// SPDX-License-Identifier: GPL-2.0-or-later
// The erase dialog.
#include "burner/EraseDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "burner/Drives.h"
#include "ui_EraseDialog.h"

namespace brivane::burner {

// Scans on the calling thread while the dialog is built, so opening it waits for the scan. Only
// drives that write CDs are listed, by name, with each address kept as item data for start.
EraseDialog::EraseDialog(QWidget* parent, const QString& title)
    : QDialog(parent), m_ui(std::make_unique<Ui::EraseDialog>()) {
  m_ui->setupUi(this);
  setWindowTitle(title);
  DriveScan scan = scanDrives();
  for (const DriveInfo& d : scan.drives)
    if (d.writesCd)
      m_ui->drive->addItem(
          QString::fromStdString(d.vendor + " " + d.product + " (" + d.address + ")"),
          QString::fromStdString(d.address));
  if (!scan.ok) {
    m_ui->status->setText(QString::fromStdString(scan.error));
  } else if (m_ui->drive->count() == 0) {
    m_ui->status->setText(tr("No CD writer was found."));
  }
  // Erase stays disabled when the scan failed or found no writer.
  m_ui->erase->setEnabled(m_ui->drive->count() > 0);
  connect(m_ui->erase, &QPushButton::clicked, this, &EraseDialog::start);
  connect(m_ui->close, &QPushButton::clicked, this, &EraseDialog::reject);
}

EraseDialog::~EraseDialog() {
  // Joins so the thread, which holds this, cannot outlive the dialog.
  if (m_job.joinable()) m_job.join();
}

void EraseDialog::start() {
  const std::string address = m_ui->drive->currentData().toString().toStdString();
  const bool full = m_ui->full->isChecked();
  setControlsEnabled(false);
  m_ui->status->setText(tr("Erasing..."));
  DiscProgress progress;
  // eraseDisc calls this on the job thread, and the queued call moves the widget updates to the
  // dialog's thread. The bar is fed tenths of a percent, matching the 1000 that finished sets for
  // a done erase.
  progress.writing = [this](double percent, const std::string& state) {
    QMetaObject::invokeMethod(
        this,
        [this, percent, state] {
          m_ui->progress->setValue(static_cast<int>(percent * 10));
          m_ui->status->setText(QString::fromStdString(state));
        },
        Qt::QueuedConnection);
  };
  // address, full and progress are copied into the thread, so nothing from this call's stack is
  // used after start returns.
  m_job = std::thread([this, address, full, progress] {
    JobResult result = eraseDisc(address, full, progress);
    QMetaObject::invokeMethod(
        this, [this, result] { finished(result); }, Qt::QueuedConnection);
  });
}

void EraseDialog::finished(const JobResult& result) {
  // The job posted this call as its last act, so the join ends at once. Afterwards m_job is not
  // joinable, and reject closes the dialog again.
  if (m_job.joinable()) m_job.join();
  // 0 means success and 2 failure; 1 stays when no erase ran.
  m_outcome = result.ok ? 0 : 2;
  m_ui->progress->setValue(result.ok ? 1000 : 0);
  m_ui->status->setText(QString::fromStdString(result.message));
  setControlsEnabled(true);
}

void EraseDialog::setControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->drive, m_ui->fast, m_ui->full,
                                                    m_ui->erase, m_ui->close})
    w->setEnabled(enabled);
}

void EraseDialog::reject() {
  // Escape and the window's close button also come here, and are ignored while a job thread
  // exists.
  if (m_job.joinable()) return;  // the drive cannot be stopped
  QDialog::reject();
}

}  // namespace brivane::burner
