// SPDX-License-Identifier: GPL-2.0-or-later
// "Advanced Options": the sound processing (compression, gain), the MP3
// encoder settings, the output rate, shut-down after the job, and the
// selected sound track's properties. Processing changes and the shut-down
// choice take effect at once, also in a rip or playback that is running;
// the MP3 settings and the rate are kept only on OK.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include "demux/AudioHeader.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace brivane {
class AudioExtractor;
struct StoredSettings;
}  // namespace brivane

namespace brivane::app {

// The four property texts of a sound track; "N/A" in all four without one.
struct StreamPropertyTexts {
  QString format;
  QString bitrate;
  QString channels;
  QString sampleRate;
};
StreamPropertyTexts streamPropertyTexts(const AudioStreamInfo* info);

class AdvancedOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kRefreshMs = 500;

  // extractor: the movie's, which hears the processing options at once;
  // trackNames and currentTrack: the movie's audio streams.
  AdvancedOptionsDialog(StoredSettings& settings, AudioExtractor* extractor,
                        const QStringList& trackNames, int currentTrack, QWidget* parent = nullptr);

  QCheckBox* compressCheck() const { return m_compress; }
  QSlider* compressSlider() const { return m_compressLevel; }
  QCheckBox* normaliseCheck() const { return m_normalise; }
  QSlider* normaliseSlider() const { return m_normaliseLevel; }
  QLineEdit* percentEdit() const { return m_percent; }
  QComboBox* modeCombo() const { return m_mode; }
  QComboBox* versionCombo() const { return m_version; }
  QComboBox* rateCombo() const { return m_rate; }
  QCheckBox* infoTagCheck() const { return m_infoTag; }
  QCheckBox* emphasisCheck() const { return m_emphasis; }
  QCheckBox* vbrCheck() const { return m_vbr; }
  QCheckBox* shutDownCheck() const { return m_shutDown; }
  QLabel* formatText() const { return m_format; }
  QLabel* bitrateText() const { return m_bitrate; }
  QLabel* channelsText() const { return m_channels; }
  QLabel* sampleRateText() const { return m_sampleRate; }

 public slots:
  // Shows the options and the track's properties, and hands the options to
  // the extractor.
  void refresh();
  void accept() override;

 private:
  StoredSettings& m_settings;
  AudioExtractor* m_extractor;
  QTimer m_timer;
  bool m_refreshing = false;
  QCheckBox* m_compress = nullptr;
  QSlider* m_compressLevel = nullptr;
  QCheckBox* m_normalise = nullptr;
  QSlider* m_normaliseLevel = nullptr;
  QLineEdit* m_percent = nullptr;
  QComboBox* m_mode = nullptr;
  QComboBox* m_version = nullptr;
  QComboBox* m_rate = nullptr;
  QCheckBox* m_infoTag = nullptr;
  QCheckBox* m_emphasis = nullptr;
  QCheckBox* m_vbr = nullptr;
  QCheckBox* m_shutDown = nullptr;
  QLabel* m_format = nullptr;
  QLabel* m_bitrate = nullptr;
  QLabel* m_channels = nullptr;
  QLabel* m_sampleRate = nullptr;
};

}  // namespace brivane::app
