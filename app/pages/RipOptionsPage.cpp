// SPDX-License-Identifier: GPL-2.0-or-later
// The rip options page.
#include "app/pages/RipOptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStringDecoder>
#include <algorithm>

#include "settings/StoredSettings.h"
#include "ui_RipOptionsPage.h"

namespace brivane::app {

namespace {

// A stored text the page can show as it is: UTF-8, no control characters,
// and short enough for its field.
bool showable(const std::string& text) {
  // kTextBytes counts bytes of the stored string, while the field's maxLength counts UTF-16 units;
  // each UTF-8 byte decodes to at most one unit, so any text that passes this check also fits its
  // field.
  if (text.size() > static_cast<size_t>(RipOptionsPage::kTextBytes)) return false;
  // Stateless makes a multibyte sequence cut off at the end count as an error, instead of being
  // held back for more input, so hasError reports every malformed text.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = utf8(QByteArray::fromStdString(text));
  if (utf8.hasError()) return false;
  // Other_Control is Qt's category for C0 and C1 control characters, tab and newline included,
  // which a one-line field cannot show.
  for (QChar c : decoded)
    if (c.category() == QChar::Other_Control) return false;
  return true;
}

// What the size field accepts: a whole number of megabytes, or nothing yet.
bool sizeLimitText(const std::string& text) {
  // Nine ASCII digits at most, the same rule as the validator in limitTexts, so the value stays
  // below 1,000,000,000; the empty text passes as well, because the field allows it while the user
  // types.
  return text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

RipOptionsPage::RipOptionsPage(StoredSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_ui(std::make_unique<Ui::RipOptionsPage>()) {
  // setupUi has to run first, since every helper below reaches its widgets through m_ui.
  m_ui->setupUi(this);
  limitTexts();
  connectKinds();
  connectSettings();
  connectRangeRow();
  // connectKinds has already run, so if the form left WAV unchecked, this toggle runs kindChosen
  // and the output controls start enabled.
  m_ui->wavButton->setChecked(true);
  // With no names the combo holds only the No Sound Track item, which has no item data, so
  // choosing it emits nothing.
  setSoundTracks({}, -1);
}

RipOptionsPage::~RipOptionsPage() = default;

void RipOptionsPage::limitTexts() {
  // As long as a stored text may be and still be shown.
  m_ui->outputEdit->setMaxLength(kTextBytes);
  // The validator is parented to the edit, so the edit owns it and deletes it.
  m_ui->sizeEdit->setMaxLength(kTextBytes);
  // Whole megabytes: the rip reads the text as a plain decimal number, and
  // anything else would read as 0 and cut a file after every block.
  m_ui->sizeEdit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_ui->sizeEdit));
}

void RipOptionsPage::connectKinds() {
  // toggled fires on both the button that turns off and the one that turns on; the on check makes
  // each choice run kindChosen once.
  for (QRadioButton* b : {m_ui->wavButton, m_ui->mp3Button, m_ui->burnButton})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) kindChosen();
    });
}

void RipOptionsPage::connectSettings() {
  connect(m_ui->outputEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    // While showStoredSettings fills the field, the text came from the settings, so it is not
    // written back.
    if (!m_filling) m_settings.config.setAudioOutputBase(text.toStdString());
  });
  connect(m_ui->browseButton, &QPushButton::clicked, this, &RipOptionsPage::browse);
  // activated fires only on a user's choice, not on setCurrentIndex; stream items carry their
  // index as data, and the placeholder carries none.
  connect(m_ui->soundTrackCombo, &QComboBox::activated, this, [this](int index) {
    if (m_ui->soundTrackCombo->itemData(index).isValid()) emit soundTrackChosen(index);
  });
  connect(m_ui->limitCheck, &QCheckBox::clicked, this,
          [this](bool on) { m_settings.config.setSplitBySize(on); });
  connect(m_ui->sizeEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!m_filling) m_settings.config.setSplitSizeText(text.toStdString());
  });
}

void RipOptionsPage::connectRangeRow() {
  // Only a time the user typed goes on: the fields are also written by the
  // slider, and leaving a field unchanged must not move the range.
  const auto forwardTyped = [this](QLineEdit* edit, void (RipOptionsPage::*typed)(const QString&)) {
    // editingFinished fires on Return and on leaving the field; isModified is set only by typing,
    // not by the setText in showRange. Clearing it means leaving the field again without typing
    // sends nothing.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, typed] {
      if (!edit->isModified()) return;
      edit->setModified(false);
      (this->*typed)(edit->text().trimmed());
    });
  };
  forwardTyped(m_ui->fromEdit, &RipOptionsPage::fromTyped);
  forwardTyped(m_ui->toEdit, &RipOptionsPage::toTyped);
  connect(m_ui->ripButton, &QPushButton::clicked, this, [this] { emit ripRequested(ripKind()); });
  connect(m_ui->cdMakerButton, &QPushButton::clicked, this, &RipOptionsPage::cdMakerRequested);
}

CRangeSlider* RipOptionsPage::rangeSlider() const { return m_ui->rangeSlider; }
QRadioButton* RipOptionsPage::wavButton() const { return m_ui->wavButton; }
QRadioButton* RipOptionsPage::mp3Button() const { return m_ui->mp3Button; }
QRadioButton* RipOptionsPage::burnButton() const { return m_ui->burnButton; }
QLineEdit* RipOptionsPage::outputEdit() const { return m_ui->outputEdit; }
QPushButton* RipOptionsPage::browseButton() const { return m_ui->browseButton; }
QCheckBox* RipOptionsPage::limitCheck() const { return m_ui->limitCheck; }
QLineEdit* RipOptionsPage::sizeEdit() const { return m_ui->sizeEdit; }
QComboBox* RipOptionsPage::soundTrackCombo() const { return m_ui->soundTrackCombo; }
QLineEdit* RipOptionsPage::fromEdit() const { return m_ui->fromEdit; }
QLineEdit* RipOptionsPage::toEdit() const { return m_ui->toEdit; }
QPushButton* RipOptionsPage::ripButton() const { return m_ui->ripButton; }
QPushButton* RipOptionsPage::cdMakerButton() const { return m_ui->cdMakerButton; }

QString RipOptionsPage::showStoredSettings() {
  ConfigBlock& config = m_settings.config;
  QStringList replaced;
  // Each bad text is replaced in the settings before the fields are filled, so the field and the
  // stored value agree.
  if (!showable(config.audioOutputBase())) {
    config.setAudioOutputBase(m_settings.outputDirectory + "/AudioOut");
    replaced << QStringLiteral("the output file name");
  }
  // For example, "12a" passes showable but fails sizeLimitText, so it becomes "5".
  if (!showable(config.splitSizeText()) || !sizeLimitText(config.splitSizeText())) {
    config.setSplitSizeText("5");
    replaced << QStringLiteral("the file size limit");
  }
  m_filling = true;
  m_ui->outputEdit->setText(QString::fromStdString(config.audioOutputBase()));
  m_ui->sizeEdit->setText(QString::fromStdString(config.splitSizeText()));
  m_filling = false;
  // The check box needs no m_filling guard, since its handler listens to clicked only.
  m_ui->limitCheck->setChecked(config.splitBySize());
  if (replaced.isEmpty()) return {};
  // With both texts replaced, this reads "the output file name and the file size limit went back
  // to the default."
  return QStringLiteral("The stored settings were damaged: %1 went back to the default.")
      .arg(replaced.join(QStringLiteral(" and ")));
}

rip::RipKind RipOptionsPage::ripKind() const {
  if (m_ui->wavButton->isChecked()) return rip::RipKind::Wav;
  if (m_ui->mp3Button->isChecked()) return rip::RipKind::Mp3;
  // Reached when neither WAV nor MP3 is checked.
  return rip::RipKind::Burn;
}

// Checking a button emits toggled, which runs kindChosen as a user's choice would.
void RipOptionsPage::setRipKind(rip::RipKind kind) {
  (kind == rip::RipKind::Wav   ? m_ui->wavButton
   : kind == rip::RipKind::Mp3 ? m_ui->mp3Button
                               : m_ui->burnButton)
      ->setChecked(true);
}

void RipOptionsPage::kindChosen() {
  // A rip for burning leaves the output controls as they were.
  if (m_ui->burnButton->isChecked()) return;
  m_ui->outputLabel->setEnabled(true);
  m_ui->outputEdit->setEnabled(true);
  m_ui->browseButton->setEnabled(true);
}

void RipOptionsPage::setSoundTracks(const QStringList& names, int selected) {
  m_ui->soundTrackCombo->clear();
  // The item data is the stream's position, which soundTrackChosen passes on as the index.
  for (int i = 0; i < names.size(); ++i) m_ui->soundTrackCombo->addItem(names[i], i);
  if (names.isEmpty()) m_ui->soundTrackCombo->addItem(QString::fromUtf8(kNoSoundTrack));
  // An out-of-range selection, such as -1, falls back to the first item.
  m_ui->soundTrackCombo->setCurrentIndex(selected >= 0 && selected < names.size() ? selected : 0);
}

void RipOptionsPage::showRange(const QString& fromText, const QString& toText) {
  m_ui->fromEdit->setText(fromText);
  m_ui->toEdit->setText(toText);
}

// Both endings are four characters long, hence size() - 4. For example "/x/Out.WAV" gives
// "/x/Out", while "/x/Out.ogg" comes back unchanged.
QString RipOptionsPage::basePathOf(const QString& chosen) {
  for (const char* ending : {".wav", ".mp3"})
    if (chosen.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
      return chosen.left(chosen.size() - 4);
  return chosen;
}

void RipOptionsPage::browse() {
  QFileDialog dialog(this, QStringLiteral("Select file to save"), m_ui->outputEdit->text());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // No overwrite prompt, because the chosen name only becomes a base path through basePathOf.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(QStringLiteral("Audio Formats(*.wav *.mp3)"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // setText emits textChanged while m_filling is false, so the new base path is also stored in the
  // settings.
  m_ui->outputEdit->setText(basePathOf(dialog.selectedFiles().first()));
}

}  // namespace brivane::app
