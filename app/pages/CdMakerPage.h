// SPDX-License-Identifier: GPL-2.0-or-later
// The CD maker page: a burn list of WAV and MP3 files with their playing
// times against a disc's capacity, a preview, and the burning library's
// erase and burn dialogs. The library does the work; the page only drives
// it and shows what its callbacks report, which arrive on the library's
// threads and are passed to the page's thread before any widget is touched.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CdMakerPage;
}

namespace brivane::app {

class CSizeRange;

class CdMakerPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kBurnerTitle = "Brivane CD Burner";
  static constexpr const char* kEraserTitle = "Brivane CD Eraser";
  static constexpr int kMeterMinutes = 90;

  // Sets the library up: callbacks, a fresh project, the options.
  explicit CdMakerPage(QWidget* parent = nullptr);
  ~CdMakerPage() override;

  // Appends files to the burn list (a finished rip for burning hands over
  // what it wrote); a file listed already gets its row updated with its new
  // length. A file the library cannot decode is not listed; the user is told
  // which, in one message. Returns how many were listed.
  int addFiles(const std::vector<std::string>& paths);

  // The disc's CD-TEXT title, offered in the burn dialog: the movie's name
  // after a rip for burning. Empty: the first file's name.
  void setDiscTitle(const QString& title);

  // Called before a preview starts: there is one sound device, so the
  // movie's playback has to stop first.
  void setStopMovieSound(std::function<void()> stop) { m_stopMovieSound = std::move(stop); }

  // The main window passes on Alt with a letter; true when the page took it.
  bool altKey(QChar letter);

  int totalSeconds() const { return m_totalSeconds; }
  bool previewing() const { return m_previewing; }
  CSizeRange* meter() const;

  // "hh:mm:ss Min".
  static QString timeText(int seconds);

 public slots:
  void add();
  void deleteSelected();
  void erase();
  void burn();
  void play();
  void stopPreview();

 signals:
  // "Rip Audio": back to the rip options page.
  void ripAudioRequested();

 private:
  // Lists path with its length, in the row it has if it is listed already.
  void listFile(const QString& path, int seconds);
  // The total from the rows.
  void recount();
  void refresh();
  void decodeProgress(double percent);
  void decodeFailed(const QString& file, const QString& why);

  // The steps of setting the page up.
  void setUpControls();
  void connectControls();
  void addShortcuts();
  void followLibrary();
  void startProject();

  std::unique_ptr<Ui::CdMakerPage> m_ui;
  std::function<void()> m_stopMovieSound;
  int m_totalSeconds = 0;
  bool m_previewing = false;
};

}  // namespace brivane::app
