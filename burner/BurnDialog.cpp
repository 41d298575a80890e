// SPDX-License-Identifier: GPL-2.0-or-later
// The burn dialog.
#include "burner/BurnDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>

#include "burner/CueSheet.h"
#include "burner/Drives.h"
#include "ui_BurnDialog.h"

namespace brivane::burner {

namespace {

// Drive entries carry their address as a QString, so an int here tells imageChosen() the image
// entry is selected.
constexpr int kImageTarget = -1;  // the target list's data for "image file"

// Without an image file named by the page, the disc's title in the music
// folder (the home folder where there is none).
QString defaultImagePath(const QString& discTitle) {
  // The fallback when the page names no image file; the constructor uses it.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  return folder + "/" + (discTitle.isEmpty() ? QString("disc") : discTitle) + ".cue";
}

}  // namespace

BurnDialog::BurnDialog(QWidget* parent, const QString& title, std::vector<std::string> files,
                       const FoxBurnOptions& options, DiscProgress pageProgress,
                       const QString& imagePath)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::BurnDialog>()),
      m_files(std::move(files)),
      m_options(options),
      m_page(std::move(pageProgress)) {
  m_ui->setupUi(this);
  setWindowTitle(title);
  fillTargets();
  fillSpeeds();
  QString discTitle = QString::fromUtf8(m_options.discTitle);
  // With no title in the options, the first file's title stands in.
  if (discTitle.isEmpty() && !m_files.empty())
    discTitle = QString::fromStdString(titleFromPath(m_files.front()));
  m_ui->imagePath->setText(imagePath.isEmpty() ? defaultImagePath(discTitle) : imagePath);
  // The box is ticked only when the option is exactly 1.
  m_ui->simulate->setChecked(m_options.simulate == 1);
  m_ui->discTitle->setText(discTitle);
  m_ui->status->setText(tr("%n file(s) to burn.", nullptr, static_cast<int>(m_files.size())));

  connect(m_ui->burn, &QPushButton::clicked, this, &BurnDialog::start);
  connect(m_ui->cancel, &QPushButton::clicked, this, &BurnDialog::reject);
  connect(m_ui->browse, &QPushButton::clicked, this, &BurnDialog::chooseImage);
  connect(m_ui->target, &QComboBox::currentIndexChanged, this, &BurnDialog::targetChanged);
  // Runs once so the enabled state matches the initially selected target before any change signal.
  targetChanged();
  // An empty list disables Burn and replaces the file-count status.
  if (m_files.empty()) {
    m_ui->burn->setEnabled(false);
    m_ui->status->setText(tr("The burn list is empty: add files first."));
  }
}

void BurnDialog::fillTargets() {
  DriveScan scan = scanDrives();
  for (const DriveInfo& d : scan.drives) {
    // Lists only drives that can write CDs. The item data is the address driveRequest() sends.
    if (!d.writesCd) continue;
    m_ui->target->addItem(
        QString::fromStdString(d.vendor + " " + d.product + " (" + d.address + ")"),
        QString::fromStdString(d.address));
  }
  // Always added last, so the list is never empty even with no drives.
  m_ui->target->addItem(tr("Image file (.cue and .bin)"), kImageTarget);
}

void BurnDialog::fillSpeeds() {
  m_ui->speed->addItem(tr("Fastest"), 0);
  for (int x : {4, 8, 16, 24, 32, 48}) m_ui->speed->addItem(QString("%1x").arg(x), x);
  const int speedIndex = m_ui->speed->findData(m_options.speedX);
  // A stored speed not in the list falls back to Fastest (0).
  m_ui->speed->setCurrentIndex(speedIndex < 0 ? 0 : speedIndex);
}

BurnDialog::~BurnDialog() {
  // Cancel first, then join, so the job ends before the dialog it posts to is destroyed.
  m_cancel = true;
  if (m_job.joinable()) m_job.join();
}

void BurnDialog::targetChanged() {
  const bool image = imageChosen();
  m_ui->imagePath->setEnabled(image);
  m_ui->browse->setEnabled(image);
  m_ui->speed->setEnabled(!image);
  m_ui->simulate->setEnabled(!image);
}

void BurnDialog::chooseImage() {
  QString path = QFileDialog::getSaveFileName(this, tr("CD image"), m_ui->imagePath->text(),
                                              tr("Cue sheets (*.cue)"));
  if (!path.isEmpty()) m_ui->imagePath->setText(path);
}

void BurnDialog::showProgress(double percent, const QString& text) {
  // The bar runs at ten steps per percent: 37.5% shows as 375, and finished() sets 1000 for done.
  m_ui->progress->setValue(static_cast<int>(percent * 10));
  QString left;
  const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_startMs;
  // Estimates time left from the rate so far. For example, 60 s elapsed at 25% gives
  // 60000*75/25/1000 = 180 s, shown as " - 3:00 left". The estimate waits for 1% and 2 s so early
  // noise is not shown.
  if (percent >= 1 && percent < 100 && elapsed > 2000) {
    const qint64 s = static_cast<qint64>(elapsed * (100 - percent) / percent / 1000);
    left = tr(" - %1:%2 left").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
  }
  m_ui->status->setText(text + left);
}

bool BurnDialog::imageChosen() const {
  // Only the image entry stores an int; drives store strings.
  return m_ui->target->currentData().typeId() == QMetaType::Int;
}

std::vector<DiscSource> BurnDialog::sources() const {
  std::vector<DiscSource> sources;
  for (const auto& f : m_files) sources.push_back({f, ""});
  return sources;
}

int64_t BurnDialog::capacitySectors() const {
  // Widened to 64 bits before multiplying, so large minute counts cannot overflow int.
  return int64_t{m_options.discMinutes} * 60 * kSectorsPerSecond;
}

std::optional<ImageRequest> BurnDialog::imageRequest() {
  QString cue = m_ui->imagePath->text();
  // A missing .cue suffix is appended. The .bin path is derived from the final cue name.
  if (!cue.endsWith(".cue", Qt::CaseInsensitive)) cue += ".cue";
  const QString bin = QString::fromStdString(binPathFor(cue.toStdString()));
  bool overwrite = false;
  // Asks once if either file exists. Declining returns nullopt, and start() then returns without
  // disabling anything.
  if (QFileInfo::exists(cue) || QFileInfo::exists(bin)) {
    if (QMessageBox::question(this, windowTitle(), tr("%1 already exists. Replace it?").arg(cue)) !=
        QMessageBox::Yes)
      return std::nullopt;
    overwrite = true;
  }
  return ImageRequest{sources(), cue.toStdString(), m_ui->discTitle->text().toStdString(),
                      {},        capacitySectors(), overwrite,
                      true};
}

DriveBurnRequest BurnDialog::driveRequest() const {
  DriveBurnRequest request;
  request.files = sources();
  request.address = m_ui->target->currentData().toString().toStdString();
  request.discTitle = m_ui->discTitle->text().toStdString();
  request.simulate = m_ui->simulate->isChecked();
  request.speedX = m_ui->speed->currentData().toInt();
  request.burnProof = m_options.burnProof != 0;
  request.eject = m_options.eject != 0;
  request.cdText = m_options.cdText != 0;
  request.skipUndecodable = true;
  request.capacitySectors = capacitySectors();
  return request;
}

void BurnDialog::start() {
  const bool image = imageChosen();
  ImageRequest imageJob;
  DriveBurnRequest driveJob;
  if (image) {
    std::optional<ImageRequest> request = imageRequest();
    if (!request) return;
    imageJob = std::move(*request);
  } else {
    driveJob = driveRequest();
  }
  // Inputs are locked while the job runs; finished() unlocks them.
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_ui->target, m_ui->imagePath, m_ui->browse, m_ui->speed,
                                       m_ui->simulate, m_ui->discTitle, m_ui->burn})
    w->setEnabled(false);
  m_cancel = false;
  m_startMs = QDateTime::currentMSecsSinceEpoch();
  m_ui->status->setText(tr("Starting..."));

  const DiscProgress progress = jobProgress();
  // Requests and progress are captured by value, so the thread reads no widgets. The result comes
  // back through a queued call, which runs finished() on the dialog's thread.
  m_job = std::thread([this, image, imageJob, driveJob, progress] {
    JobResult result = image ? writeImage(imageJob, progress) : burnToDrive(driveJob, progress);
    QMetaObject::invokeMethod(
        this, [this, result] { finished(result); }, Qt::QueuedConnection);
  });
}

DiscProgress BurnDialog::jobProgress() {
  // The page hears of every file on the job's thread; the dialog through
  // queued calls, so no widget is touched from there.
  DiscProgress progress = m_page;
  // Shares the flag that reject() and the destructor set, so the job can stop between blocks.
  progress.cancel = &m_cancel;
  progress.decoding = [this, page = m_page.decoding](size_t file, size_t files, double percent) {
    if (page) page(file, files, percent);
    // Folds the file index and that file's percent into one overall figure. For file 1 of 4 at
    // 50%: (1 + 0.5) * 100 / 4 = 37.5, shown as "Decoding file 2 of 4".
    const double overall = (static_cast<double>(file) + percent / 100.0) * 100.0 / files;
    QMetaObject::invokeMethod(
        this,
        [this, overall, file, files] {
          showProgress(overall, tr("Decoding file %1 of %2").arg(file + 1).arg(files));
        },
        Qt::QueuedConnection);
  };
  progress.writing = [this](double percent, const std::string& state) {
    QMetaObject::invokeMethod(
        this, [this, percent, state] { showProgress(percent, QString::fromStdString(state)); },
        Qt::QueuedConnection);
  };
  return progress;
}

void BurnDialog::finished(const JobResult& result) {
  // The job posts this call as its last step, so the join only waits for the thread to leave.
  if (m_job.joinable()) m_job.join();
  // On failure the bar stays where the job stopped.
  m_ui->progress->setValue(result.ok ? 1000 : m_ui->progress->value());
  QString text = QString::fromStdString(result.message);
  if (result.ok && text.isEmpty()) text = tr("The image is written.");
  if (!result.leftOut.empty()) {
    text += "\n" + tr("Left out, as they cannot be decoded:");
    for (const auto& f : result.leftOut) text += "\n" + QString::fromStdString(f);
  }
  m_ui->status->setText(text);
  // Outcome codes: 0 success, 1 cancelled, 2 failed.
  m_outcome = result.ok ? 0 : (result.cancelled ? 1 : 2);
  m_ui->cancel->setText(tr("Close"));
  // A cancel asked for through reject() closes the dialog. A cancelled result without that flag
  // leaves it open with the message.
  if (result.cancelled && m_cancel) {
    QDialog::reject();
    return;
  }
  // Only these three are re-enabled directly; targetChanged() restores the rest to suit the
  // selected target.
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->target, m_ui->discTitle, m_ui->burn})
    w->setEnabled(true);
  targetChanged();
}

void BurnDialog::reject() {
  // While a job runs the dialog stays open; only the flag is set, and the job stops at its next
  // check.
  if (m_job.joinable()) {
    // The job ends at its next block; finished() then closes the dialog.
    m_cancel = true;
    m_ui->status->setText(tr("Cancelling..."));
    return;
  }
  QDialog::reject();
}

}  // namespace brivane::burner
