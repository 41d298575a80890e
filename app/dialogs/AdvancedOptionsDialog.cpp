// SPDX-License-Identifier: GPL-2.0-or-later
// The "Advanced Options" dialog.
#include "app/dialogs/AdvancedOptionsDialog.h"

#include <algorithm>

#include "audio/AudioExtractor.h"
#include "engine/MediaInfo.h"
#include "settings/StoredSettings.h"
#include "ui_AdvancedOptionsDialog.h"

namespace brivane::app {

namespace {
// The compression slider runs inverted: its position is kCompressionRange minus the level, so
// level 10 sits at position 40.
constexpr int kCompressionRange = 50;
// The gain slider is inverted the same way: 100 percent sits at position 100, 150 percent at
// position 50.
constexpr int kGainRange = 200;
}  // namespace

// Takes the four texts composeAudioInfo writes into its field array, with a null info included,
// and replaces only the format for AC3 tracks.
StreamPropertyTexts streamPropertyTexts(const AudioStreamInfo* info) {
  // The media information's texts, but for the format: this dialog names
  // both kinds of private-stream sound.
  MediaInfoTexts texts;
  composeAudioInfo(info, &texts);
  // Turns one std::string field of the composed texts into a QString.
  const auto text = [&](int field) { return QString::fromStdString(texts.field[field]); };
  StreamPropertyTexts t;
  t.sampleRate = text(kInfoSampleRate);
  t.bitrate = text(kInfoAudioBitRate);
  t.channels = text(kInfoChannels);
  // An Ac3 track reads "AC3/DTS"; every other kind, and a null info, keeps the composed format
  // text.
  t.format =
      info && info->kind == AudioKind::Ac3 ? QStringLiteral("AC3/DTS") : text(kInfoAudioFormat);
  return t;
}

AdvancedOptionsDialog::AdvancedOptionsDialog(StoredSettings& settings, AudioExtractor* extractor,
                                             const QStringList& trackNames, int currentTrack,
                                             QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::AdvancedOptionsDialog>()),
      m_settings(settings),
      m_extractor(extractor) {
  m_ui->setupUi(this);
  m_ui->trackCombo->addItems(trackNames);
  m_ui->trackCombo->setCurrentIndex(currentTrack);
  // The MP3 widgets are filled once from the stored settings; they are written back only in
  // accept().
  showStoredMp3Settings();
  connectProcessing();
  // clicked fires only on user clicks, so this stores the shut-down choice at once, not on OK.
  connect(m_ui->shutDownCheck, &QCheckBox::clicked, this,
          [this](bool on) { m_settings.config.setShutDownAfterJob(on); });
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &AdvancedOptionsDialog::accept);

  // Every kRefreshMs (500 ms) refresh re-reads the options and the track's properties and hands
  // the options to the extractor again.
  m_timer.setInterval(kRefreshMs);
  connect(&m_timer, &QTimer::timeout, this, &AdvancedOptionsDialog::refresh);
  m_timer.start();
  // The first refresh runs at once, so the widgets do not wait for the first timer tick.
  refresh();
}

AdvancedOptionsDialog::~AdvancedOptionsDialog() = default;

QCheckBox* AdvancedOptionsDialog::compressCheck() const { return m_ui->compressCheck; }
QSlider* AdvancedOptionsDialog::compressSlider() const { return m_ui->compressSlider; }
QCheckBox* AdvancedOptionsDialog::normaliseCheck() const { return m_ui->normaliseCheck; }
QSlider* AdvancedOptionsDialog::normaliseSlider() const { return m_ui->normaliseSlider; }
QLineEdit* AdvancedOptionsDialog::percentEdit() const { return m_ui->percentEdit; }
QComboBox* AdvancedOptionsDialog::modeCombo() const { return m_ui->modeCombo; }
QComboBox* AdvancedOptionsDialog::versionCombo() const { return m_ui->versionCombo; }
QComboBox* AdvancedOptionsDialog::rateCombo() const { return m_ui->rateCombo; }
QCheckBox* AdvancedOptionsDialog::infoTagCheck() const { return m_ui->infoTagCheck; }
QCheckBox* AdvancedOptionsDialog::emphasisCheck() const { return m_ui->emphasisCheck; }
QCheckBox* AdvancedOptionsDialog::vbrCheck() const { return m_ui->vbrCheck; }
QCheckBox* AdvancedOptionsDialog::shutDownCheck() const { return m_ui->shutDownCheck; }
QLabel* AdvancedOptionsDialog::formatText() const { return m_ui->formatText; }
QLabel* AdvancedOptionsDialog::bitrateText() const { return m_ui->bitrateText; }
QLabel* AdvancedOptionsDialog::channelsText() const { return m_ui->channelsText; }
QLabel* AdvancedOptionsDialog::sampleRateText() const { return m_ui->sampleRateText; }

void AdvancedOptionsDialog::showStoredMp3Settings() {
  const Mp3Settings stored = m_settings.config.mp3Settings();
  m_ui->modeCombo->setCurrentIndex(stored.mode);
  m_ui->versionCombo->setCurrentIndex(stored.version);
  // Only the rate index is clamped, to 0..3: a stored 7 selects index 3.
  m_ui->rateCombo->setCurrentIndex(std::clamp(stored.sampleRateIndex, 0, 3));
  m_ui->infoTagCheck->setChecked(stored.informationTag != 0);
  m_ui->emphasisCheck->setChecked(stored.emphasis != 0);
  m_ui->vbrCheck->setChecked(stored.variableBitRate != 0);
  m_ui->shutDownCheck->setChecked(m_settings.config.shutDownAfterJob());
}

void AdvancedOptionsDialog::connectProcessing() {
  AudioOptions& audio = m_settings.currentProfile.audio;
  // clicked, unlike toggled, does not fire on refresh's setChecked, so these handlers do not loop.
  connect(m_ui->compressCheck, &QCheckBox::clicked, this, [this, &audio](bool on) {
    audio.compress = on;
    refresh();
  });
  connect(m_ui->normaliseCheck, &QCheckBox::clicked, this, [this, &audio](bool on) {
    audio.normalise = on;
    refresh();
  });
  connect(m_ui->compressSlider, &QSlider::valueChanged, this, [this, &audio](int position) {
    // refresh's setValue emits valueChanged; unguarded, a typed gain of 250 would be clamped by
    // the slider and that value written back over the 250.
    if (m_refreshing) return;
    audio.compressionLevel = kCompressionRange - position;
    refresh();
  });
  connect(m_ui->normaliseSlider, &QSlider::valueChanged, this, [this, &audio](int position) {
    if (m_refreshing) return;
    audio.normalisePercent = kGainRange - position;
    refresh();
  });
  // Typed gains are taken as they stand, also above what the slider reaches.
  connect(m_ui->percentEdit, &QLineEdit::textEdited, this, [this, &audio](const QString& text) {
    // toInt gives 0 for text that is no number, so clearing the field sets the gain to 0.
    audio.normalisePercent = text.toInt();
    refresh();
  });
}

void AdvancedOptionsDialog::refresh() {
  const AudioOptions& audio = m_settings.currentProfile.audio;
  m_refreshing = true;
  m_ui->compressCheck->setChecked(audio.compress);
  m_ui->normaliseCheck->setChecked(audio.normalise);
  m_ui->compressSlider->setEnabled(audio.compress);
  m_ui->normaliseSlider->setEnabled(audio.normalise);
  m_ui->percentEdit->setEnabled(audio.normalise);
  // A focused field is left alone, so the timer does not overwrite the text while the user types.
  if (!m_ui->percentEdit->hasFocus())
    m_ui->percentEdit->setText(QString::number(audio.normalisePercent));
  m_ui->compressSlider->setValue(kCompressionRange - audio.compressionLevel);
  m_ui->normaliseSlider->setValue(kGainRange - audio.normalisePercent);
  // The guard ends before the track properties and the extractor, which do not touch the sliders.
  m_refreshing = false;
  showTrackProperties();
  // Each refresh, timer ticks included, publishes the options, so a running rip or playback hears
  // a change at once; with no extractor the dialog only shows them.
  if (m_extractor) m_extractor->publishOptions(audio);
}

void AdvancedOptionsDialog::showTrackProperties() {
  AudioStreamInfo info;
  // Without an extractor, or when it has no stream info, the texts come from a null info.
  const bool known = m_extractor && m_extractor->streamInfo(&info);
  const StreamPropertyTexts t = streamPropertyTexts(known ? &info : nullptr);
  m_ui->formatText->setText(t.format);
  m_ui->bitrateText->setText(t.bitrate);
  m_ui->channelsText->setText(t.channels);
  m_ui->sampleRateText->setText(t.sampleRate);
}

void AdvancedOptionsDialog::accept() {
  // Starts from the stored settings, so any fields this dialog does not show keep their stored
  // values.
  Mp3Settings mp3 = m_settings.config.mp3Settings();
  mp3.mode = m_ui->modeCombo->currentIndex();
  mp3.version = m_ui->versionCombo->currentIndex();
  mp3.sampleRateIndex = m_ui->rateCombo->currentIndex();
  mp3.informationTag = m_ui->infoTagCheck->isChecked() ? 1 : 0;
  mp3.emphasis = m_ui->emphasisCheck->isChecked() ? 1 : 0;
  mp3.variableBitRate = m_ui->vbrCheck->isChecked() ? 1 : 0;
  m_settings.config.setMp3Settings(mp3);
  // The timer stops before the dialog closes, so no refresh publishes options after OK.
  m_timer.stop();
  QDialog::accept();
}

}  // namespace brivane::app
