// SPDX-License-Identifier: GPL-2.0-or-later
// The rip options page: the kind of rip, the output name, the size limit,
// the sound track and the From/To range, and the Rip Audio button. It edits
// the stored settings it is given and forwards the rest to the main window.
#pragma once

#include <QWidget>
#include <memory>

#include "rip/RipSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Ui {
class RipOptionsPage;
}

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
  ~RipOptionsPage() override;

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

  CRangeSlider* rangeSlider() const;
  QRadioButton* wavButton() const;
  QRadioButton* mp3Button() const;
  QRadioButton* burnButton() const;
  QLineEdit* outputEdit() const;
  QPushButton* browseButton() const;
  QCheckBox* limitCheck() const;
  QLineEdit* sizeEdit() const;
  QComboBox* soundTrackCombo() const;
  QLineEdit* fromEdit() const;
  QLineEdit* toEdit() const;
  QPushButton* ripButton() const;
  QPushButton* cdMakerButton() const;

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
  // The steps of setting the page up.
  void limitTexts();
  void connectKinds();
  void connectSettings();
  void connectRangeRow();

  StoredSettings& m_settings;
  std::unique_ptr<Ui::RipOptionsPage> m_ui;
  bool m_filling = false;
};

}  // namespace brivane::app
