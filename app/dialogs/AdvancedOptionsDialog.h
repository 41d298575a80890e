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
#include <memory>

#include "demux/AudioHeader.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace Ui {
class AdvancedOptionsDialog;
}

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
  ~AdvancedOptionsDialog() override;

  QCheckBox* compressCheck() const;
  QSlider* compressSlider() const;
  QCheckBox* normaliseCheck() const;
  QSlider* normaliseSlider() const;
  QLineEdit* percentEdit() const;
  QComboBox* modeCombo() const;
  QComboBox* versionCombo() const;
  QComboBox* rateCombo() const;
  QCheckBox* infoTagCheck() const;
  QCheckBox* emphasisCheck() const;
  QCheckBox* vbrCheck() const;
  QCheckBox* shutDownCheck() const;
  QLabel* formatText() const;
  QLabel* bitrateText() const;
  QLabel* channelsText() const;
  QLabel* sampleRateText() const;

 public slots:
  // Shows the options and the track's properties, and hands the options to
  // the extractor.
  void refresh();
  void accept() override;

 private:
  void showStoredMp3Settings();
  void connectProcessing();
  void showTrackProperties();

  std::unique_ptr<Ui::AdvancedOptionsDialog> m_ui;
  StoredSettings& m_settings;
  AudioExtractor* m_extractor;
  QTimer m_timer;
  bool m_refreshing = false;
};

}  // namespace brivane::app
