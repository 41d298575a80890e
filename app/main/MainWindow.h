// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: the toolbar on top, the player page below, the commands
// of both, the 500 ms position update and the orderly exit. What a command
// does happens on the session's engine and player; the window shows results.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/main/RipRunner.h"
#include "audio/WaveformCache.h"
#include "engine/Player.h"
#include "engine/RipRange.h"
#include "engine/SoundOutline.h"
#include "platform/MountTable.h"

class QAction;
struct MismWindowServices;

namespace Ui {
class MainWindow;
}

namespace brivane::app {

class AdvancedOptionsDialog;
class CommandToolbar;
class ModuleWindows;
class OutputStatusPage;
class PlayerPage;
class RipOptionsPage;
class Session;
class SkinnedFrame;
class TrayController;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Korvel Brivane";

  // allowGpu false keeps the movie box on the painter path; trayAvailable
  // is what the desktop offers (a test may say either).
  explicit MainWindow(Session& session, QWidget* parent = nullptr, bool allowGpu = true,
                      bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable());
  ~MainWindow() override;

  // The windows the input modules show while they scan (the parser window
  // and the stream selector). The window starts with its own; null: none,
  // the module's own choice stands.
  void setModuleWindows(const MismWindowServices* windows) { m_moduleWindows = windows; }
  ModuleWindows* moduleWindows() const { return m_ownModuleWindows; }

  // Where Open Media reads the mounted file systems (tests give their own).
  void setMountTable(const std::string& path) { m_mountTable = path; }

  PlayerPage* playerPage() const { return m_page; }
  CommandToolbar* toolbar() const { return m_toolbar; }
  TrayController* tray() const { return m_tray; }
  SkinnedFrame* frame() const { return m_frame; }
  RipRunner& ripRunner() { return m_rip; }
  RipOptionsPage* ripOptionsPage() const { return m_ripPage; }
  OutputStatusPage* outputStatusPage() const { return m_statusPage; }
  // The job page on show below the player.
  QWidget* currentJobPage() const;
  // The open "Advanced Options" dialog, or null.
  AdvancedOptionsDialog* advancedOptionsDialog() const;
  int fromPermille() const { return m_fromPermille; }
  int toPermille() const { return m_toPermille; }
  bool positionTimerActive() const { return m_positionTimer.isActive(); }

  // The title with the movie path, or without one when path is empty.
  void setTitle(const QString& moviePath);

  // Starts a rip of the From/To range (the rip options page calls it) and
  // follows it on the output status page.
  bool startRip(rip::RipKind kind);

  // The job pages below the player.
  void showRipOptionsPage();
  void showOutputStatusPage();
  // The CD maker page with the files of a rip for burning; the page is
  // registered with setCdMakerPage.
  void showCdMakerPage(const std::vector<std::string>& files);
  void setCdMakerPage(QWidget* page);

  // Closes as on SIGTERM: a running rip is cancelled without asking.
  void closeWithoutAsking();

 public slots:
  // Open File once a file is chosen (the dialog calls it; so do a drop, the
  // command line and a second start). True when the movie is open.
  bool openMovieFile(const QString& path);
  // Every command of the toolbar, its menus and the tray menu.
  void runCommand(int command);
  // Brings the window to the front and opens moviePath when one is given.
  void activate(const QString& moviePath);

  void begin();
  // Play, or Pause while the movie plays (the Play button and Space).
  void playPause();
  void play();
  void stop();
  void end();
  void seek(int permille);
  // The 500 ms timer: track, time text, From/To range, the threads' messages.
  void updatePosition();
  // A time typed into the rip options page's From or To field.
  void typeFrom(const QString& text);
  void typeTo(const QString& text);
  void openAdvancedOptions();
  // I and O: From or To to the time being heard. Escape: the whole movie.
  void markHeard(RangeEnd end);
  void clearSelection();
  // An edge dragged on the outline to seconds of the sound.
  void markDragged(RangeEnd end, double seconds);

 signals:
  // A rip for burning finished cleanly: the CD maker page gets its files.
  void cdMakerPageRequested(const std::vector<std::string>& files);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // What a command does; null for a number that is no command.
  using CommandAction = void (MainWindow::*)();
  static CommandAction actionOf(int command);
  void chooseAndOpenFile();
  void openMedia();
  void showMediaProperties();
  // The toolbar's Tools and Web Links buttons drop these menus down.
  void showToolsMenu();
  void showWebLinksMenu();
  void openOutputFolder();
  void checkForUpdates();
  void openHomePage();
  void openSupportPage();
  void showAbout();
  void activateFromTray();
  void exitFromTray();
  void showPopup(const QList<std::pair<int, QString>>& entries);
  void openAddress(const QString& key, const QString& what);
  void openUserGuide();
  // The settings key of the address a menu entry opens, empty for others.
  static QString addressKeyOf(int command);
  // An entry whose address is not set is greyed out, with a tooltip that
  // says where to set it.
  static void markAddressEntry(QAction* entry, int command);
  // Window geometry and the player's splitter, from and to the settings.
  void restoreWindowLayout();
  void storeWindowLayout();
  QString storedAddress(const QString& key, const QString& what);
  // Shows folder in the desktop's file manager; a failure is reported once
  // it is known.
  void openFolder(const QString& folder);
  // Shows what a player call reported. While a rip runs the engine refuses,
  // and the user is offered to cancel the rip instead.
  void report(const PlayerResult& result);
  // True when no rip runs any more (none ran, or the user had it cancelled).
  bool offerToCancelRip();
  void showPlayerMessages();
  void enterNoMovieState();
  void typeRangeTime(RangeEnd end, const QString& text);
  // Why the range cannot be changed now (no movie, a rip running); empty
  // when it can.
  std::string whyRangeIsFixed() const;
  TypedTimeMovie movieForTypedTimes();
  // Puts a mark where a typed time is, without moving the range.
  void moveMark(RangeEnd end, int permille);
  // The From and To fields as the marks (or the typed byte positions) say.
  void showRangeTexts();
  // The sound's outline on the strip: kept from an earlier open, or built
  // anew through a reading of its own.
  void startOutline();
  void stopOutline();
  // The shaded range on the strip, from the marks.
  void showRangeOnStrip();
  void showMarked(RangeEnd end, const TypedRangeTime& typed, const std::string& why);
  // Sets the player's duration from the movie's time line.
  void measureDuration();
  void fillSoundTracks();
  void chooseSoundTrack(int index);
  void ripEnded(rip::RipKind kind, rip::RipOutcome outcome, const std::vector<std::string>& files);
  void applyTitle();
  // The steps of making the window, in their order.
  void setUpToolbar();
  void setUpTray(bool trayAvailable);
  void setUpPlayerPage(bool allowGpu);
  void setUpJobPages();
  void connectRangeSlider();
  void connectJobPages();
  // Ctrl+O, Space, the arrows, Home, End, F11 and F1.
  void bindKeys();
  // Forward (or back, when negative) by about that many seconds.
  void seekBySeconds(int seconds);
  // Play or Pause on the button, as the player is.
  void showPlayingState();
  void jobPageShown();

  Session& m_session;
  RipRunner m_rip;
  std::unique_ptr<Ui::MainWindow> m_ui;
  CommandToolbar* m_toolbar = nullptr;
  TrayController* m_tray = nullptr;
  SkinnedFrame* m_frame = nullptr;
  PlayerPage* m_page = nullptr;
  ModuleWindows* m_ownModuleWindows = nullptr;
  std::string m_mountTable = platform::kSystemMountTable;
  // Texts the user is told once a session, however often they recur.
  QStringList m_toldOnce;
  QTimer m_positionTimer;
  SoundOutline m_outline;
  WaveformCache m_outlines;
  RipOptionsPage* m_ripPage = nullptr;
  OutputStatusPage* m_statusPage = nullptr;
  QWidget* m_cdMakerPage = nullptr;
  QPointer<AdvancedOptionsDialog> m_advanced;
  QString m_moviePath;
  int m_titlePercent = -1;  // shown while a rip runs
  // A thumb moved since the position timer last wrote the range; until then
  // the range stays where the marks or typed times put it.
  bool m_marksMoved = false;
  const MismWindowServices* m_moduleWindows = nullptr;
  int m_fromPermille = 0;
  int m_toPermille = 1000;
  bool m_askBeforeClosing = true;
  bool m_closed = false;
};

}  // namespace brivane::app
