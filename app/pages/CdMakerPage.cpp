// SPDX-License-Identifier: GPL-2.0-or-later
// The CD maker page.
#include "app/pages/CdMakerPage.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <cstring>

#include "app/widgets/CSizeRange.h"
#include "app/widgets/Icons.h"
#include "app/widgets/RememberedFolder.h"
#include "burner/FoxBurner.h"
#include "platform/UserMessages.h"
#include "ui_CdMakerPage.h"

namespace brivane::app {

namespace {

constexpr int kSecondsRole = Qt::UserRole;

// 74 and 80 minutes are what common CD-Rs hold: past the first mark a disc
// may not take it, past the second none will.
void setUpMeter(CSizeRange& meter, int maximumMinutes, const QString& unit) {
  const QColor fits(35, 126, 216), tight(247, 200, 10), over(218, 17, 5);
  meter.setMaximum(maximumMinutes);
  meter.setMinorStep(5);
  meter.setLabelStep(10);
  meter.setUnit(unit);
  meter.clearMarks();
  meter.clearZones();
  meter.addZone(0, fits);
  meter.addZone(74, tight);
  meter.addZone(80, over);
  meter.addMark(74, tight, false);
  meter.addMark(80, over, false);
}

}  // namespace

CdMakerPage::CdMakerPage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CdMakerPage>()) {
  m_ui->setupUi(this);
  setUpControls();
  connectControls();
  addShortcuts();
  followLibrary();
  startProject();
  refresh();
}

void CdMakerPage::setUpControls() {
  // A form cannot give a member a C++ keyword for a name; the button's users
  // know it by this one.
  m_ui->deleteButton->setObjectName(QStringLiteral("delete"));
  m_ui->burnList->setColumnWidth(0, 350);
  m_ui->burnList->setColumnWidth(1, 100);
  m_ui->ripAudio->setIcon(icon(IconId::Rip));
  m_ui->previewPlay->setIcon(icon(IconId::Play));
  m_ui->previewStop->setIcon(icon(IconId::Stop));
  setUpMeter(*m_ui->capacityMeter, kMeterMinutes, tr("Min"));
}

void CdMakerPage::connectControls() {
  connect(m_ui->add, &QPushButton::clicked, this, &CdMakerPage::add);
  connect(m_ui->deleteButton, &QPushButton::clicked, this, &CdMakerPage::deleteSelected);
  connect(m_ui->eraseCdRw, &QPushButton::clicked, this, &CdMakerPage::erase);
  connect(m_ui->burnCd, &QPushButton::clicked, this, &CdMakerPage::burn);
  connect(m_ui->previewPlay, &QPushButton::clicked, this, &CdMakerPage::play);
  connect(m_ui->previewStop, &QPushButton::clicked, this, &CdMakerPage::stopPreview);
  connect(m_ui->ripAudio, &QPushButton::clicked, this, &CdMakerPage::ripAudioRequested);
}

void CdMakerPage::addShortcuts() {
  // Wherever the focus is in the window while the page is on show (a hidden
  // page's shortcuts do not fire): the player's buttons give B and E up then.
  for (QChar letter : {u'b', u'd', u'e', u'u'}) {
    auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(letter.toUpper().unicode())), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this, letter] { altKey(letter); });
  }
  auto* deleteKey = new QShortcut(QKeySequence::Delete, this);
  deleteKey->setContext(Qt::WindowShortcut);
  connect(deleteKey, &QShortcut::activated, this, &CdMakerPage::deleteSelected);
}

void CdMakerPage::followLibrary() {
  // Both callbacks run on the library's threads: they copy what they got and
  // queue the rest on the page's thread. A page that is gone by then drops
  // the queued call with its posted events.
  SetAudioDecoderEventCallback(
      [](double percent, int32_t, int32_t, void* user) {
        auto* page = static_cast<CdMakerPage*>(user);
        QMetaObject::invokeMethod(
            page, [page, percent] { page->decodeProgress(percent); }, Qt::QueuedConnection);
      },
      this);
  SetAudioDecodeDoneEventCallback(
      [](const char* fileName, const char* message, int32_t error, void* user) {
        if (!error) return;
        auto* page = static_cast<CdMakerPage*>(user);
        const QString file = QString::fromUtf8(fileName ? fileName : "");
        const QString why = QString::fromUtf8(message ? message : "");
        QMetaObject::invokeMethod(
            page, [page, file, why] { page->decodeFailed(file, why); }, Qt::QueuedConnection);
      },
      this);
}

void CdMakerPage::startProject() {
  CreateProject(0);
  // Fields we leave alone keep what the library puts there; a field it does
  // not fill keeps the 0xFF marker rather than stack garbage.
  FoxBurnOptions options;
  std::memset(&options, 0xFF, sizeof options);
  GetOptions(&options);
  std::strcpy(options.applicationName, "Brivane");
  options.cdText = 1;
  options.burnProof = 1;
  SetOptions(options);
}

CdMakerPage::~CdMakerPage() {
  // The library outlives the page: nothing may call back into it.
  SetAudioDecoderEventCallback(nullptr, nullptr);
  SetAudioDecodeDoneEventCallback(nullptr, nullptr);
  if (m_previewing) AudioFileStop();
}

CSizeRange* CdMakerPage::meter() const { return m_ui->capacityMeter; }

QString CdMakerPage::timeText(int seconds) {
  return QString::asprintf("%02d:%02d:%02d Min", seconds / 3600, (seconds % 3600) / 60,
                           seconds % 60);
}

void CdMakerPage::listFile(const QString& path, int seconds) {
  // A file listed already has been written again (a second rip to the same
  // name): its row takes the new length instead of a second row.
  QTreeWidgetItem* row = nullptr;
  for (int i = 0; i < m_ui->burnList->topLevelItemCount() && !row; ++i)
    if (m_ui->burnList->topLevelItem(i)->text(0) == path) row = m_ui->burnList->topLevelItem(i);
  if (!row) row = new QTreeWidgetItem(m_ui->burnList, {path});
  row->setText(1, timeText(seconds));
  row->setData(0, kSecondsRole, seconds);
}

void CdMakerPage::recount() {
  m_totalSeconds = 0;
  for (int i = 0; i < m_ui->burnList->topLevelItemCount(); ++i)
    m_totalSeconds += m_ui->burnList->topLevelItem(i)->data(0, kSecondsRole).toInt();
}

int CdMakerPage::addFiles(const std::vector<std::string>& paths) {
  int listed = 0;
  QStringList refused;
  for (const std::string& p : paths) {
    int32_t seconds = 0;
    if (GetPlayTime(p.c_str(), &seconds) != 0) {
      refused << QString::fromStdString(p);
      continue;
    }
    listFile(QString::fromStdString(p), seconds);
    ++listed;
  }
  recount();
  refresh();
  if (!refused.isEmpty())
    platform::userMessages().warning(
        tr("These files cannot be read as WAV or MP3 sound and are not added to the burn list:\n%1")
            .arg(refused.join('\n'))
            .toStdString());
  return listed;
}

void CdMakerPage::setDiscTitle(const QString& title) {
  FoxBurnOptions options;
  std::memset(&options, 0, sizeof options);
  GetOptions(&options);
  const QByteArray text = title.toUtf8();
  std::memset(options.discTitle, 0, sizeof options.discTitle);
  std::strncpy(options.discTitle, text.constData(), sizeof options.discTitle - 1);
  SetOptions(options);
}

void CdMakerPage::add() {
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Add"), rememberedFolder(kCdMakerFolderKey),
      tr("All Supported (*.wav *.mp3);;Wav Files (*.wav);;MP3 Files (*.mp3)"));
  if (path.isEmpty()) return;
  rememberFolderOf(kCdMakerFolderKey, path);
  addFiles({QFileInfo(path).absoluteFilePath().toStdString()});
}

void CdMakerPage::deleteSelected() {
  qDeleteAll(m_ui->burnList->selectedItems());
  // From what is left, so the total stays the sum of the listed files.
  recount();
  refresh();
  ClearAll();
}

void CdMakerPage::erase() { EraseDialog(kEraserTitle); }

void CdMakerPage::burn() {
  if (m_previewing) stopPreview();
  m_ui->audioDecoder->setValue(0);
  // The project holds exactly the list: a second press must not add the
  // rows again behind the first set.
  ClearAll();
  for (int i = 0; i < m_ui->burnList->topLevelItemCount(); ++i) {
    FoxFileRecord file;
    std::memset(&file, 0, sizeof file);
    const QByteArray path = m_ui->burnList->topLevelItem(i)->text(0).toUtf8();
    std::strncpy(file.path, path.constData(), sizeof file.path - 1);
    std::strcpy(file.discPlace, "\\");
    AddFile(file);
  }
  BurnDialog(0, 1, kBurnerTitle, "");
}

void CdMakerPage::play() {
  const QList<QTreeWidgetItem*> selected = m_ui->burnList->selectedItems();
  if (selected.isEmpty()) return;
  if (m_stopMovieSound) m_stopMovieSound();
  // In list order, whatever order they were selected in.
  for (int i = 0; i < m_ui->burnList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_ui->burnList->topLevelItem(i);
    if (!row->isSelected()) continue;
    PlayAudioFile(row->text(0).toUtf8().constData());
  }
  m_previewing = true;
}

void CdMakerPage::stopPreview() {
  AudioFileStop();
  m_previewing = false;
}

bool CdMakerPage::altKey(QChar letter) {
  switch (letter.toLower().unicode()) {
    case u'b':
      if (m_ui->eraseCdRw->isEnabled()) erase();
      return true;
    case u'd':
      add();
      return true;
    case u'e':
      deleteSelected();
      return true;
    case u'u':
      if (m_ui->burnCd->isEnabled()) burn();
      return true;
    default:
      return false;
  }
}

void CdMakerPage::refresh() {
  m_ui->capacityMeter->setValue(m_totalSeconds / 60);
  m_ui->playTime->setText(timeText(m_totalSeconds));
  m_ui->burnCd->setEnabled(m_ui->burnList->topLevelItemCount() > 0);
  m_ui->capacityMeter->repaint();
}

void CdMakerPage::decodeProgress(double percent) {
  m_ui->audioDecoder->setValue(static_cast<int>(percent));
}

void CdMakerPage::decodeFailed(const QString& file, const QString& why) {
  // Over the burn dialog while it runs, so the user can close the box.
  QWidget* owner = QApplication::activeModalWidget();
  auto* box = new QMessageBox(QMessageBox::Warning, tr("Error"), tr("Error in File:") + file,
                              QMessageBox::Ok, owner ? owner : this);
  box->setObjectName("decodeError");
  box->setInformativeText(why);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace brivane::app
