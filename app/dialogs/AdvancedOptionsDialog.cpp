// SPDX-License-Identifier: GPL-2.0-or-later
// The "Advanced Options" dialog.
#include "app/dialogs/AdvancedOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "audio/AudioExtractor.h"
#include "engine/MediaInfo.h"
#include "settings/StoredSettings.h"

namespace brivane::app {

namespace {
constexpr int kCompressionRange = 50;
constexpr int kGainRange = 200;

QSlider* verticalSlider(const char* name, int maximum) {
  auto* s = new QSlider(Qt::Vertical);
  s->setObjectName(name);
  s->setRange(0, maximum);
  s->setMinimumHeight(90);
  return s;
}

QComboBox* combo(const char* name, const QStringList& items) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  c->addItems(items);
  return c;
}
}  // namespace

StreamPropertyTexts streamPropertyTexts(const AudioStreamInfo* info) {
  // The media information's texts, but for the format: this dialog names
  // both kinds of private-stream sound.
  MediaInfoTexts texts;
  composeAudioInfo(info, &texts);
  const auto text = [&](int field) { return QString::fromStdString(texts.field[field]); };
  StreamPropertyTexts t;
  t.sampleRate = text(kInfoSampleRate);
  t.bitrate = text(kInfoAudioBitRate);
  t.channels = text(kInfoChannels);
  t.format =
      info && info->kind == AudioKind::Ac3 ? QStringLiteral("AC3/DTS") : text(kInfoAudioFormat);
  return t;
}

AdvancedOptionsDialog::AdvancedOptionsDialog(StoredSettings& settings, AudioExtractor* extractor,
                                             const QStringList& trackNames, int currentTrack,
                                             QWidget* parent)
    : QDialog(parent), m_settings(settings), m_extractor(extractor) {
  setObjectName("advancedOptionsDialog");
  setWindowTitle(QStringLiteral("Advanced Options"));
  auto* outer = new QVBoxLayout(this);

  // Sound processing, in force at once.
  auto* processing = new QGroupBox(QStringLiteral("Audio Options"));
  auto* pg = new QGridLayout(processing);
  m_compress = new QCheckBox(QStringLiteral("Dynamic Range Compression"));
  m_compress->setObjectName("compressCheck");
  m_compressLevel = verticalSlider("compressSlider", kCompressionRange);
  m_normalise = new QCheckBox(QStringLiteral("Normalization"));
  m_normalise->setObjectName("normaliseCheck");
  m_normaliseLevel = verticalSlider("normaliseSlider", kGainRange);
  m_percent = new QLineEdit;
  m_percent->setObjectName("percentEdit");
  m_percent->setMaximumWidth(60);
  pg->addWidget(m_compress, 0, 0);
  pg->addWidget(m_compressLevel, 1, 0, Qt::AlignHCenter);
  pg->addWidget(m_normalise, 0, 1, 1, 2);
  pg->addWidget(m_normaliseLevel, 1, 1, Qt::AlignHCenter);
  auto* percentRow = new QHBoxLayout;
  percentRow->addWidget(m_percent);
  percentRow->addWidget(new QLabel(QStringLiteral("%")));
  pg->addLayout(percentRow, 1, 2);

  // The selected track.
  auto* track = new QGroupBox(QStringLiteral("Sound Track"));
  auto* tg = new QGridLayout(track);
  auto* tracks = combo("trackCombo", trackNames);
  tracks->setCurrentIndex(currentTrack);
  tracks->setEnabled(false);
  m_format = new QLabel;
  m_bitrate = new QLabel;
  m_channels = new QLabel;
  m_sampleRate = new QLabel;
  tg->addWidget(new QLabel(QStringLiteral("Available tracks:")), 0, 0);
  tg->addWidget(tracks, 0, 1);
  const std::pair<const char*, QLabel*> facts[] = {{"Format:", m_format},
                                                   {"Bitrate:", m_bitrate},
                                                   {"Mode:", m_channels},
                                                   {"Samp. freq:", m_sampleRate}};
  int row = 1;
  for (const auto& [label, value] : facts) {
    tg->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
    tg->addWidget(value, row++, 1);
  }

  // Kept on OK.
  auto* mp3 = new QGroupBox(QStringLiteral("MP3 Settings"));
  auto* mg = new QGridLayout(mp3);
  m_mode = combo("modeCombo", {"Stereo", "JStereo", "Dual Channel", "Mono"});
  m_version = combo("versionCombo", {"MPEG1", "MPEG2"});
  m_rate = combo("rateCombo", {"48000", "44100", "22050", "11025"});
  m_infoTag = new QCheckBox(QStringLiteral("Write INFO Tag"));
  m_emphasis = new QCheckBox(QStringLiteral("Enable Emphasis"));
  m_vbr = new QCheckBox(QStringLiteral("Enable VBR"));
  mg->addWidget(new QLabel(QStringLiteral("Sound Mode:")), 0, 0);
  mg->addWidget(m_mode, 0, 1);
  mg->addWidget(new QLabel(QStringLiteral("Mp3 Version:")), 1, 0);
  mg->addWidget(m_version, 1, 1);
  mg->addWidget(new QLabel(QStringLiteral("Sample Rate:")), 2, 0);
  mg->addWidget(m_rate, 2, 1);
  mg->addWidget(m_infoTag, 0, 2);
  mg->addWidget(m_emphasis, 1, 2);
  mg->addWidget(m_vbr, 2, 2);

  m_shutDown = new QCheckBox(QStringLiteral("Shut Down Computer After Finishing The Job"));
  m_shutDown->setObjectName("shutDownCheck");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  auto* top = new QHBoxLayout;
  top->addWidget(processing);
  top->addWidget(track, 1);
  outer->addLayout(top);
  outer->addWidget(mp3);
  outer->addWidget(m_shutDown);
  outer->addWidget(buttons);

  const Mp3Settings stored = m_settings.config.mp3Settings();
  m_mode->setCurrentIndex(stored.mode);
  m_version->setCurrentIndex(stored.version);
  m_rate->setCurrentIndex(std::clamp(stored.sampleRateIndex, 0, 3));
  m_infoTag->setChecked(stored.informationTag != 0);
  m_emphasis->setChecked(stored.emphasis != 0);
  m_vbr->setChecked(stored.variableBitRate != 0);
  m_shutDown->setChecked(m_settings.config.shutDownAfterJob());

  AudioOptions& audio = m_settings.currentProfile.audio;
  connect(m_compress, &QCheckBox::clicked, this, [this, &audio](bool on) {
    audio.compress = on;
    refresh();
  });
  connect(m_normalise, &QCheckBox::clicked, this, [this, &audio](bool on) {
    audio.normalise = on;
    refresh();
  });
  connect(m_compressLevel, &QSlider::valueChanged, this, [this, &audio](int position) {
    if (m_refreshing) return;
    audio.compressionLevel = kCompressionRange - position;
    refresh();
  });
  connect(m_normaliseLevel, &QSlider::valueChanged, this, [this, &audio](int position) {
    if (m_refreshing) return;
    audio.normalisePercent = kGainRange - position;
    refresh();
  });
  // Typed gains are taken as they stand, also above what the slider reaches.
  connect(m_percent, &QLineEdit::textEdited, this, [this, &audio](const QString& text) {
    audio.normalisePercent = text.toInt();
    refresh();
  });
  connect(m_shutDown, &QCheckBox::clicked, this,
          [this](bool on) { m_settings.config.setShutDownAfterJob(on); });
  connect(buttons, &QDialogButtonBox::accepted, this, &AdvancedOptionsDialog::accept);

  m_timer.setInterval(kRefreshMs);
  connect(&m_timer, &QTimer::timeout, this, &AdvancedOptionsDialog::refresh);
  m_timer.start();
  refresh();
}

void AdvancedOptionsDialog::refresh() {
  const AudioOptions& audio = m_settings.currentProfile.audio;
  m_refreshing = true;
  m_compress->setChecked(audio.compress);
  m_normalise->setChecked(audio.normalise);
  m_compressLevel->setEnabled(audio.compress);
  m_normaliseLevel->setEnabled(audio.normalise);
  m_percent->setEnabled(audio.normalise);
  if (!m_percent->hasFocus()) m_percent->setText(QString::number(audio.normalisePercent));
  m_compressLevel->setValue(kCompressionRange - audio.compressionLevel);
  m_normaliseLevel->setValue(kGainRange - audio.normalisePercent);
  m_refreshing = false;

  AudioStreamInfo info;
  const bool known = m_extractor && m_extractor->streamInfo(&info);
  const StreamPropertyTexts t = streamPropertyTexts(known ? &info : nullptr);
  m_format->setText(t.format);
  m_bitrate->setText(t.bitrate);
  m_channels->setText(t.channels);
  m_sampleRate->setText(t.sampleRate);
  if (m_extractor) m_extractor->publishOptions(audio);
}

void AdvancedOptionsDialog::accept() {
  Mp3Settings mp3 = m_settings.config.mp3Settings();
  mp3.mode = m_mode->currentIndex();
  mp3.version = m_version->currentIndex();
  mp3.sampleRateIndex = m_rate->currentIndex();
  mp3.informationTag = m_infoTag->isChecked() ? 1 : 0;
  mp3.emphasis = m_emphasis->isChecked() ? 1 : 0;
  mp3.variableBitRate = m_vbr->isChecked() ? 1 : 0;
  m_settings.config.setMp3Settings(mp3);
  m_timer.stop();
  QDialog::accept();
}

}  // namespace brivane::app
