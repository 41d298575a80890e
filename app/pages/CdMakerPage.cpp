// SPDX-License-Identifier: GPL-2.0-or-later
// The CD maker page.
#include "app/pages/CdMakerPage.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

#include "app/widgets/CSizeRange.h"
#include "app/widgets/IconButton.h"
#include "app/widgets/Icons.h"
#include "app/widgets/RememberedFolder.h"
#include "burner/FoxBurner.h"
#include "platform/UserMessages.h"

namespace brivane::app {

namespace {

constexpr int kSecondsRole = Qt::UserRole;

}  // namespace

CdMakerPage::CdMakerPage(QWidget* parent) : QWidget(parent) {
  setObjectName("cdMakerPage");

  m_list = new QTreeWidget;
  m_list->setObjectName("burnList");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setHeaderLabels({tr("Filename"), tr("Playtime")});
  m_list->setColumnWidth(0, 350);
  m_list->setColumnWidth(1, 100);
  // Both the folder and the file's name tell the user which file it is.
  m_list->setTextElideMode(Qt::ElideMiddle);

  auto makeButton = [this](const char* name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
  };
  m_add = makeButton("add", tr("Add"));
  m_delete = makeButton("delete", tr("Delete"));
  m_erase = makeButton("eraseCdRw", tr("Erase CD-RW"));
  m_burn = makeButton("burnCd", tr("Burn CD"));
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {m_add, m_delete, m_erase, m_burn}) side->addWidget(b);
  side->addStretch(1);
  m_ripAudio = new IconButton(icon(IconId::Rip), tr("&Rip Audio"));
  m_ripAudio->setObjectName("ripAudio");
  side->addWidget(m_ripAudio);

  m_decoder = new QProgressBar;
  m_decoder->setObjectName("audioDecoder");
  m_decoder->setRange(0, 100);
  m_decoder->setValue(0);
  m_play = new IconButton(icon(IconId::Play));
  m_play->setObjectName("previewPlay");
  m_play->setToolTip(tr("Play the selected files"));
  m_stop = new IconButton(icon(IconId::Stop));
  m_stop->setObjectName("previewStop");
  m_stop->setToolTip(tr("Stop playing"));
  auto* decoderBox = new QGroupBox(tr("Audio Decoder"));
  auto* decoderRow = new QHBoxLayout(decoderBox);
  decoderRow->addWidget(m_decoder, 1);
  decoderRow->addWidget(m_play);
  decoderRow->addWidget(m_stop);

  m_playTime = new QLabel(timeText(0));
  m_playTime->setObjectName("playTime");
  m_meter = new CSizeRange;
  m_meter->setObjectName("capacityMeter");
  // 74 and 80 minutes are what common CD-Rs hold: past the first mark a disc
  // may not take it, past the second none will.
  const QColor fits(35, 126, 216), tight(247, 200, 10), over(218, 17, 5);
  m_meter->setMaximum(kMeterMinutes);
  m_meter->setMinorStep(5);
  m_meter->setLabelStep(10);
  m_meter->setUnit(tr("Min"));
  m_meter->clearMarks();
  m_meter->clearZones();
  m_meter->addZone(0, fits);
  m_meter->addZone(74, tight);
  m_meter->addZone(80, over);
  m_meter->addMark(74, tight, false);
  m_meter->addMark(80, over, false);
  auto* timeBox = new QGroupBox(tr("Media PlayTime"));
  auto* timeRow = new QHBoxLayout(timeBox);
  timeRow->addWidget(m_playTime);
  timeRow->addWidget(m_meter, 1);

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_list, 0, 0);
  grid->addLayout(side, 0, 1, 3, 1);
  grid->addWidget(decoderBox, 1, 0);
  grid->addWidget(timeBox, 2, 0);
  grid->setRowStretch(0, 1);

  connect(m_add, &QPushButton::clicked, this, &CdMakerPage::add);
  connect(m_delete, &QPushButton::clicked, this, &CdMakerPage::deleteSelected);
  connect(m_erase, &QPushButton::clicked, this, &CdMakerPage::erase);
  connect(m_burn, &QPushButton::clicked, this, &CdMakerPage::burn);
  connect(m_play, &QPushButton::clicked, this, &CdMakerPage::play);
  connect(m_stop, &QPushButton::clicked, this, &CdMakerPage::stopPreview);
  connect(m_ripAudio, &QPushButton::clicked, this, &CdMakerPage::ripAudioRequested);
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
  refresh();
}

CdMakerPage::~CdMakerPage() {
  // The library outlives the page: nothing may call back into it.
  SetAudioDecoderEventCallback(nullptr, nullptr);
  SetAudioDecodeDoneEventCallback(nullptr, nullptr);
  if (m_previewing) AudioFileStop();
}

QString CdMakerPage::timeText(int seconds) {
  return QString::asprintf("%02d:%02d:%02d Min", seconds / 3600, (seconds % 3600) / 60,
                           seconds % 60);
}

void CdMakerPage::listFile(const QString& path, int seconds) {
  // A file listed already has been written again (a second rip to the same
  // name): its row takes the new length instead of a second row.
  QTreeWidgetItem* row = nullptr;
  for (int i = 0; i < m_list->topLevelItemCount() && !row; ++i)
    if (m_list->topLevelItem(i)->text(0) == path) row = m_list->topLevelItem(i);
  if (!row) row = new QTreeWidgetItem(m_list, {path});
  row->setText(1, timeText(seconds));
  row->setData(0, kSecondsRole, seconds);
}

void CdMakerPage::recount() {
  m_totalSeconds = 0;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    m_totalSeconds += m_list->topLevelItem(i)->data(0, kSecondsRole).toInt();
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
  qDeleteAll(m_list->selectedItems());
  // From what is left, so the total stays the sum of the listed files.
  recount();
  refresh();
  ClearAll();
}

void CdMakerPage::erase() { EraseDialog(kEraserTitle); }

void CdMakerPage::burn() {
  if (m_previewing) stopPreview();
  m_decoder->setValue(0);
  // The project holds exactly the list: a second press must not add the
  // rows again behind the first set.
  ClearAll();
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    FoxFileRecord file;
    std::memset(&file, 0, sizeof file);
    const QByteArray path = m_list->topLevelItem(i)->text(0).toUtf8();
    std::strncpy(file.path, path.constData(), sizeof file.path - 1);
    std::strcpy(file.discPlace, "\\");
    AddFile(file);
  }
  BurnDialog(0, 1, kBurnerTitle, "");
}

void CdMakerPage::play() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return;
  if (m_stopMovieSound) m_stopMovieSound();
  // In list order, whatever order they were selected in.
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_list->topLevelItem(i);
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
      if (m_erase->isEnabled()) erase();
      return true;
    case u'd':
      add();
      return true;
    case u'e':
      deleteSelected();
      return true;
    case u'u':
      if (m_burn->isEnabled()) burn();
      return true;
    default:
      return false;
  }
}

void CdMakerPage::refresh() {
  m_meter->setValue(m_totalSeconds / 60);
  m_playTime->setText(timeText(m_totalSeconds));
  m_burn->setEnabled(m_list->topLevelItemCount() > 0);
  m_meter->repaint();
}

void CdMakerPage::decodeProgress(double percent) { m_decoder->setValue(static_cast<int>(percent)); }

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
