// SPDX-License-Identifier: GPL-2.0-or-later
// The rip options page.
#include "app/pages/RipOptionsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStringDecoder>
#include <algorithm>

#include "app/widgets/CRangeSlider.h"
#include "settings/StoredSettings.h"

namespace brivane::app {

namespace {

// A stored text the page can show as it is: UTF-8, no control characters,
// and short enough for its field.
bool showable(const std::string& text) {
  if (text.size() > static_cast<size_t>(RipOptionsPage::kTextBytes)) return false;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = utf8(QByteArray::fromStdString(text));
  if (utf8.hasError()) return false;
  for (QChar c : decoded)
    if (c.category() == QChar::Other_Control) return false;
  return true;
}

// What the size field accepts: a whole number of megabytes, or nothing yet.
bool sizeLimitText(const std::string& text) {
  return text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QLineEdit* timeEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  edit->setMaximumWidth(110);
  edit->setToolTip(QStringLiteral(
      "Seconds (90.5), m:ss (1:30), h:mm:ss (0:01:30.5) or per-mille of the movie (250pm)"));
  return edit;
}

}  // namespace

RipOptionsPage::RipOptionsPage(StoredSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
  setObjectName("ripOptionsPage");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  auto* group = new QGroupBox(QStringLiteral("Rip Options"), this);
  outer->addWidget(group);
  // The kinds' row above the grid: spanning all its columns, the row's width
  // would be added to the columns' own and widen the page beyond a small
  // screen.
  auto* rows = new QVBoxLayout(group);
  auto* grid = new QGridLayout;

  m_wav = new QRadioButton(QStringLiteral("Rip Audio to Wav Files"));
  m_mp3 = new QRadioButton(QStringLiteral("Rip Audio to MP3 Files"));
  m_burn = new QRadioButton(QStringLiteral("Rip Audio and Burn to CD Tracks"));
  m_wav->setObjectName("wavButton");
  m_mp3->setObjectName("mp3Button");
  m_burn->setObjectName("burnButton");
  auto* kinds = new QButtonGroup(this);
  auto* kindRow = new QHBoxLayout;
  for (QRadioButton* b : {m_wav, m_mp3, m_burn}) {
    kinds->addButton(b);
    kindRow->addWidget(b);
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) kindChosen();
    });
  }
  kindRow->addStretch();
  rows->addLayout(kindRow);
  rows->addLayout(grid);

  m_outputLabel = new QLabel(QStringLiteral("Output File:"));
  m_output = new QLineEdit;
  m_output->setObjectName("outputEdit");
  m_output->setMaxLength(kTextBytes);
  m_browse = new QPushButton(QStringLiteral("Bro&wse"));
  m_browse->setObjectName("browseButton");
  grid->addWidget(m_outputLabel, 1, 0);
  grid->addWidget(m_output, 1, 1, 1, 2);
  grid->addWidget(m_browse, 1, 3);
  connect(m_output, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!m_filling) m_settings.config.setAudioOutputBase(text.toStdString());
  });
  connect(m_browse, &QPushButton::clicked, this, &RipOptionsPage::browse);

  m_tracks = new QComboBox;
  m_tracks->setObjectName("soundTrackCombo");
  // Track names can be long ("AC-3 5.1, 448 kbit/s, English (track 0x80)"):
  // the list shows them whole, the closed box as much as fits.
  m_tracks->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_tracks->setMinimumContentsLength(16);
  m_limit = new QCheckBox(QStringLiteral("Limit File Size to"));
  m_limit->setObjectName("limitCheck");
  m_size = new QLineEdit;
  m_size->setObjectName("sizeEdit");
  m_size->setMaxLength(kTextBytes);
  m_size->setMaximumWidth(60);
  // Whole megabytes: the rip reads the text as a plain decimal number, and
  // anything else would read as 0 and cut a file after every block.
  m_size->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_size));
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(m_limit);
  sizeRow->addWidget(m_size);
  sizeRow->addWidget(new QLabel(QStringLiteral("MBs")));
  sizeRow->addStretch();
  grid->addWidget(new QLabel(QStringLiteral("Sound Track:")), 2, 0);
  grid->addWidget(m_tracks, 2, 1);
  grid->addLayout(sizeRow, 2, 2, 1, 2);
  connect(m_tracks, &QComboBox::activated, this, [this](int index) {
    if (m_tracks->itemData(index).isValid()) emit soundTrackChosen(index);
  });
  connect(m_limit, &QCheckBox::clicked, this,
          [this](bool on) { m_settings.config.setSplitBySize(on); });
  connect(m_size, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!m_filling) m_settings.config.setSplitSizeText(text.toStdString());
  });

  m_slider = new CRangeSlider;
  grid->addWidget(m_slider, 3, 0, 1, 4);

  m_fromEdit = timeEdit("fromEdit");
  m_toEdit = timeEdit("toEdit");
  m_rip = new QPushButton(QStringLiteral("&Rip Audio"));
  m_rip->setObjectName("ripButton");
  m_cdMaker = new QPushButton(QStringLiteral("CD Ma&ker"));
  m_cdMaker->setObjectName("cdMakerButton");
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(new QLabel(QStringLiteral("From:")));
  rangeRow->addWidget(m_fromEdit);
  rangeRow->addWidget(new QLabel(QStringLiteral("To:")));
  rangeRow->addWidget(m_toEdit);
  rangeRow->addStretch();
  rangeRow->addWidget(m_rip);
  rangeRow->addWidget(m_cdMaker);
  grid->addLayout(rangeRow, 4, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  outer->addStretch();

  // Only a time the user typed goes on: the fields are also written by the
  // slider, and leaving a field unchanged must not move the range.
  const auto forwardTyped = [this](QLineEdit* edit, void (RipOptionsPage::*typed)(const QString&)) {
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, typed] {
      if (!edit->isModified()) return;
      edit->setModified(false);
      (this->*typed)(edit->text().trimmed());
    });
  };
  forwardTyped(m_fromEdit, &RipOptionsPage::fromTyped);
  forwardTyped(m_toEdit, &RipOptionsPage::toTyped);
  connect(m_rip, &QPushButton::clicked, this, [this] { emit ripRequested(ripKind()); });
  connect(m_cdMaker, &QPushButton::clicked, this, &RipOptionsPage::cdMakerRequested);

  m_wav->setChecked(true);
  setSoundTracks({}, -1);
}

QString RipOptionsPage::showStoredSettings() {
  ConfigBlock& config = m_settings.config;
  QStringList replaced;
  if (!showable(config.audioOutputBase())) {
    config.setAudioOutputBase(m_settings.outputDirectory + "/AudioOut");
    replaced << QStringLiteral("the output file name");
  }
  if (!showable(config.splitSizeText()) || !sizeLimitText(config.splitSizeText())) {
    config.setSplitSizeText("5");
    replaced << QStringLiteral("the file size limit");
  }
  m_filling = true;
  m_output->setText(QString::fromStdString(config.audioOutputBase()));
  m_size->setText(QString::fromStdString(config.splitSizeText()));
  m_filling = false;
  m_limit->setChecked(config.splitBySize());
  if (replaced.isEmpty()) return {};
  return QStringLiteral("The stored settings were damaged: %1 went back to the default.")
      .arg(replaced.join(QStringLiteral(" and ")));
}

rip::RipKind RipOptionsPage::ripKind() const {
  if (m_wav->isChecked()) return rip::RipKind::Wav;
  if (m_mp3->isChecked()) return rip::RipKind::Mp3;
  return rip::RipKind::Burn;
}

void RipOptionsPage::setRipKind(rip::RipKind kind) {
  (kind == rip::RipKind::Wav   ? m_wav
   : kind == rip::RipKind::Mp3 ? m_mp3
                               : m_burn)
      ->setChecked(true);
}

void RipOptionsPage::kindChosen() {
  // A rip for burning leaves the output controls as they were.
  if (m_burn->isChecked()) return;
  m_outputLabel->setEnabled(true);
  m_output->setEnabled(true);
  m_browse->setEnabled(true);
}

void RipOptionsPage::setSoundTracks(const QStringList& names, int selected) {
  m_tracks->clear();
  for (int i = 0; i < names.size(); ++i) m_tracks->addItem(names[i], i);
  if (names.isEmpty()) m_tracks->addItem(QString::fromUtf8(kNoSoundTrack));
  m_tracks->setCurrentIndex(selected >= 0 && selected < names.size() ? selected : 0);
}

void RipOptionsPage::showRange(const QString& fromText, const QString& toText) {
  m_fromEdit->setText(fromText);
  m_toEdit->setText(toText);
}

QString RipOptionsPage::basePathOf(const QString& chosen) {
  for (const char* ending : {".wav", ".mp3"})
    if (chosen.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
      return chosen.left(chosen.size() - 4);
  return chosen;
}

void RipOptionsPage::browse() {
  QFileDialog dialog(this, QStringLiteral("Select file to save"), m_output->text());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(QStringLiteral("Audio Formats(*.wav *.mp3)"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  m_output->setText(basePathOf(dialog.selectedFiles().first()));
}

}  // namespace brivane::app
