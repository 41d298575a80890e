// SPDX-License-Identifier: GPL-2.0-or-later
// The burn dialog.
#include "burner/BurnDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "burner/CueSheet.h"
#include "burner/Drives.h"

namespace brivane::burner {

namespace {
constexpr int kImageTarget = -1;  // the target list's data for "image file"
}

BurnDialog::BurnDialog(QWidget* parent, const QString& title, std::vector<std::string> files,
                       const FoxBurnOptions& options, DiscProgress pageProgress,
                       const QString& imagePath)
    : QDialog(parent),
      m_files(std::move(files)),
      m_options(options),
      m_page(std::move(pageProgress)) {
  setWindowTitle(title);
  auto* form = new QFormLayout;
  m_target = new QComboBox;
  m_target->setObjectName("target");
  DriveScan scan = scanDrives();
  for (size_t i = 0; i < scan.drives.size(); ++i) {
    const DriveInfo& d = scan.drives[i];
    if (!d.writesCd) continue;
    m_target->addItem(QString::fromStdString(d.vendor + " " + d.product + " (" + d.address + ")"),
                      QString::fromStdString(d.address));
  }
  m_target->addItem(tr("Image file (.cue and .bin)"), kImageTarget);
  form->addRow(tr("&Target:"), m_target);

  QString title0 = QString::fromUtf8(m_options.discTitle);
  if (title0.isEmpty() && !m_files.empty())
    title0 = QString::fromStdString(titleFromPath(m_files.front()));
  QString image = imagePath;
  if (image.isEmpty()) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    image = folder + "/" + (title0.isEmpty() ? QString("disc") : title0) + ".cue";
  }
  m_imagePath = new QLineEdit(image);
  m_imagePath->setObjectName("imagePath");
  // Alt+B is Burn's.
  m_browse = new QPushButton(tr("Bro&wse..."));
  m_browse->setObjectName("browse");
  auto* imageRow = new QHBoxLayout;
  imageRow->addWidget(m_imagePath, 1);
  imageRow->addWidget(m_browse);
  // A row of several widgets gets a label without a buddy, which would show
  // its '&' as it stands.
  auto* imageLabel = new QLabel(tr("&Image:"));
  imageLabel->setBuddy(m_imagePath);
  form->addRow(imageLabel, imageRow);

  m_speed = new QComboBox;
  m_speed->setObjectName("speed");
  m_speed->addItem(tr("Fastest"), 0);
  for (int x : {4, 8, 16, 24, 32, 48}) m_speed->addItem(QString("%1x").arg(x), x);
  int speedIndex = m_speed->findData(m_options.speedX);
  m_speed->setCurrentIndex(speedIndex < 0 ? 0 : speedIndex);
  form->addRow(tr("&Speed:"), m_speed);
  m_simulate = new QCheckBox(tr("Si&mulate (the drive writes nothing)"));
  m_simulate->setObjectName("simulate");
  m_simulate->setChecked(m_options.simulate == 1);
  form->addRow(QString(), m_simulate);
  m_discTitle = new QLineEdit(title0);
  m_discTitle->setObjectName("discTitle");
  // Alt+T is the target's.
  form->addRow(tr("Dis&c title:"), m_discTitle);

  m_progress = new QProgressBar;
  m_progress->setObjectName("progress");
  m_progress->setRange(0, 1000);
  m_status = new QLabel(tr("%n file(s) to burn.", nullptr, static_cast<int>(m_files.size())));
  m_status->setObjectName("status");
  m_status->setWordWrap(true);
  m_burn = new QPushButton(tr("&Burn"));
  m_burn->setObjectName("burn");
  m_burn->setDefault(true);
  m_close = new QPushButton(tr("Cancel"));
  m_close->setObjectName("cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_burn);
  buttons->addWidget(m_close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_progress);
  layout->addWidget(m_status);
  layout->addLayout(buttons);
  setMinimumWidth(480);

  connect(m_burn, &QPushButton::clicked, this, &BurnDialog::start);
  connect(m_close, &QPushButton::clicked, this, &BurnDialog::reject);
  connect(m_browse, &QPushButton::clicked, this, &BurnDialog::chooseImage);
  connect(m_target, &QComboBox::currentIndexChanged, this, &BurnDialog::targetChanged);
  targetChanged();
  if (m_files.empty()) {
    m_burn->setEnabled(false);
    m_status->setText(tr("The burn list is empty: add files first."));
  }
}

BurnDialog::~BurnDialog() {
  m_cancel = true;
  if (m_job.joinable()) m_job.join();
}

void BurnDialog::targetChanged() {
  const bool image = m_target->currentData().typeId() == QMetaType::Int;
  m_imagePath->setEnabled(image);
  m_browse->setEnabled(image);
  m_speed->setEnabled(!image);
  m_simulate->setEnabled(!image);
}

void BurnDialog::chooseImage() {
  QString path = QFileDialog::getSaveFileName(this, tr("CD image"), m_imagePath->text(),
                                              tr("Cue sheets (*.cue)"));
  if (!path.isEmpty()) m_imagePath->setText(path);
}

void BurnDialog::showProgress(double percent, const QString& text) {
  m_progress->setValue(static_cast<int>(percent * 10));
  QString left;
  const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_startMs;
  if (percent >= 1 && percent < 100 && elapsed > 2000) {
    const qint64 s = static_cast<qint64>(elapsed * (100 - percent) / percent / 1000);
    left = tr(" - %1:%2 left").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
  }
  m_status->setText(text + left);
}

void BurnDialog::start() {
  const bool image = m_target->currentData().typeId() == QMetaType::Int;
  const std::string discTitle = m_discTitle->text().toStdString();
  std::vector<DiscSource> sources;
  for (const auto& f : m_files) sources.push_back({f, ""});
  ImageRequest imageRequest;
  DriveBurnRequest driveRequest;
  if (image) {
    QString cue = m_imagePath->text();
    if (!cue.endsWith(".cue", Qt::CaseInsensitive)) cue += ".cue";
    const QString bin = QString::fromStdString(binPathFor(cue.toStdString()));
    bool overwrite = false;
    if (QFileInfo::exists(cue) || QFileInfo::exists(bin)) {
      if (QMessageBox::question(this, windowTitle(),
                                tr("%1 already exists. Replace it?").arg(cue)) != QMessageBox::Yes)
        return;
      overwrite = true;
    }
    imageRequest = {sources,
                    cue.toStdString(),
                    discTitle,
                    {},
                    int64_t{m_options.discMinutes} * 60 * kSectorsPerSecond,
                    overwrite,
                    true};
  } else {
    driveRequest.files = sources;
    driveRequest.address = m_target->currentData().toString().toStdString();
    driveRequest.discTitle = discTitle;
    driveRequest.simulate = m_simulate->isChecked();
    driveRequest.speedX = m_speed->currentData().toInt();
    driveRequest.burnProof = m_options.burnProof != 0;
    driveRequest.eject = m_options.eject != 0;
    driveRequest.cdText = m_options.cdText != 0;
    driveRequest.skipUndecodable = true;
    driveRequest.capacitySectors = int64_t{m_options.discMinutes} * 60 * kSectorsPerSecond;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_target, m_imagePath, m_browse, m_speed,
                                                    m_simulate, m_discTitle, m_burn})
    w->setEnabled(false);
  m_cancel = false;
  m_startMs = QDateTime::currentMSecsSinceEpoch();
  m_status->setText(tr("Starting..."));

  // The page hears of every file on the job's thread; the dialog through
  // queued calls, so no widget is touched from there.
  DiscProgress progress = m_page;
  progress.cancel = &m_cancel;
  progress.decoding = [this, page = m_page.decoding](size_t file, size_t files, double percent) {
    if (page) page(file, files, percent);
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
  m_job = std::thread([this, image, imageRequest, driveRequest, progress] {
    JobResult result =
        image ? writeImage(imageRequest, progress) : burnToDrive(driveRequest, progress);
    QMetaObject::invokeMethod(
        this, [this, result] { finished(result); }, Qt::QueuedConnection);
  });
}

void BurnDialog::finished(const JobResult& result) {
  if (m_job.joinable()) m_job.join();
  m_progress->setValue(result.ok ? 1000 : m_progress->value());
  QString text = QString::fromStdString(result.message);
  if (result.ok && text.isEmpty()) text = tr("The image is written.");
  if (!result.leftOut.empty()) {
    text += "\n" + tr("Left out, as they cannot be decoded:");
    for (const auto& f : result.leftOut) text += "\n" + QString::fromStdString(f);
  }
  m_status->setText(text);
  m_outcome = result.ok ? 0 : (result.cancelled ? 1 : 2);
  m_close->setText(tr("Close"));
  if (result.cancelled && m_cancel) {
    QDialog::reject();
    return;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_target, m_discTitle, m_burn})
    w->setEnabled(true);
  targetChanged();
}

void BurnDialog::reject() {
  if (m_job.joinable()) {
    // The job ends at its next block; finished() then closes the dialog.
    m_cancel = true;
    m_status->setText(tr("Cancelling..."));
    return;
  }
  QDialog::reject();
}

}  // namespace brivane::burner
