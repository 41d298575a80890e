// SPDX-License-Identifier: GPL-2.0-or-later
// The rip options page: the kind of rip, the output name, the size limit,
// the sound track and the From/To range, and the Rip Audio button. It edits
// the stored settings it is given and forwards the rest to the main window.
#pragma once

#include <QWidget>

#include "rip/RipSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace brivane {
struct StoredSettings;
}

namespace brivane::app {

class CRangeSlider;

class RipOptionsPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kNoSoundTrack = "No Sound Track";
  // Longest text the output name and size fields take, in bytes.
  static constexpr int kTextBytes = 1023;

  explicit RipOptionsPage(StoredSettings& settings, QWidget* parent = nullptr);

  // Shows the stored output name and size limit once they are checked: a
  // text that is too long, not UTF-8 or holds control characters is
  // replaced by its default in the settings too. Returns what was replaced,
  // for a warning; empty when all was well.
  QString showStoredSettings();

  rip::RipKind ripKind() const;
  void setRipKind(rip::RipKind kind);

  // The movie's audio streams by name, selected the current one; none:
  // "No Sound Track".
  void setSoundTracks(const QStringList& names, int selected);
  // The texts of the From and To fields (as the slider's marks or typed
  // times place them).
  void showRange(const QString& fromText, const QString& toText);

  CRangeSlider* rangeSlider() const { return m_slider; }
  QRadioButton* wavButton() const { return m_wav; }
  QRadioButton* mp3Button() const { return m_mp3; }
  QRadioButton* burnButton() const { return m_burn; }
  QLineEdit* outputEdit() const { return m_output; }
  QPushButton* browseButton() const { return m_browse; }
  QCheckBox* limitCheck() const { return m_limit; }
  QLineEdit* sizeEdit() const { return m_size; }
  QComboBox* soundTrackCombo() const { return m_tracks; }
  QLineEdit* fromEdit() const { return m_fromEdit; }
  QLineEdit* toEdit() const { return m_toEdit; }
  QPushButton* ripButton() const { return m_rip; }
  QPushButton* cdMakerButton() const { return m_cdMaker; }

  // The base path a name chosen in the save dialog stands for: the name
  // less a ".wav" or ".mp3" ending, which the numbered files add again.
  static QString basePathOf(const QString& chosen);

 public slots:
  // The save dialog of Browse; OK puts the chosen name into the output field.
  void browse();

 signals:
  void ripRequested(brivane::rip::RipKind kind);
  void cdMakerRequested();
  // index: the position among the movie's audio streams.
  void soundTrackChosen(int index);
  // A time typed into From or To (on Return or when the field is left).
  void fromTyped(const QString& text);
  void toTyped(const QString& text);

 private:
  void kindChosen();

  StoredSettings& m_settings;
  QRadioButton* m_wav = nullptr;
  QRadioButton* m_mp3 = nullptr;
  QRadioButton* m_burn = nullptr;
  QLabel* m_outputLabel = nullptr;
  QLineEdit* m_output = nullptr;
  QPushButton* m_browse = nullptr;
  QComboBox* m_tracks = nullptr;
  QCheckBox* m_limit = nullptr;
  QLineEdit* m_size = nullptr;
  CRangeSlider* m_slider = nullptr;
  QLineEdit* m_fromEdit = nullptr;
  QLineEdit* m_toEdit = nullptr;
  QPushButton* m_rip = nullptr;
  QPushButton* m_cdMaker = nullptr;
  bool m_filling = false;
};

}  // namespace brivane::app
