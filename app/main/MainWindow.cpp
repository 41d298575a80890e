// SPDX-License-Identifier: GPL-2.0-or-later
// The main window.
#include "app/main/MainWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <cmath>
#include <cstring>

#include "BrivaneVersion.h"
#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/AdvancedOptionsDialog.h"
#include "app/dialogs/DriveChooserDialog.h"
#include "app/dialogs/MediaPropertyDialog.h"
#include "app/dialogs/ModuleWindows.h"
#include "app/main/Commands.h"
#include "app/main/MessageBoxes.h"
#include "app/main/OpenFileFilters.h"
#include "app/main/PlayerKeys.h"
#include "app/main/Session.h"
#include "app/main/UserGuide.h"
#include "app/pages/CdMakerPage.h"
#include "app/pages/OutputStatusPage.h"
#include "app/pages/RipOptionsPage.h"
#include "app/player/MovieTime.h"
#include "app/player/PlayerPage.h"
#include "app/player/WaveformStrip.h"
#include "app/widgets/CRangeSlider.h"
#include "app/widgets/CommandToolbar.h"
#include "app/widgets/Icons.h"
#include "app/widgets/RememberedFolder.h"
#include "app/widgets/SkinnedFrame.h"
#include "app/widgets/TrayController.h"
#include "audio/AudioExtractor.h"
#include "base/StringTable.h"
#include "engine/InputPluginHost.h"
#include "engine/MovieTimeLine.h"
#include "engine/OpenMedia.h"
#include "engine/RipRange.h"
#include "engine/SoundTracks.h"
#include "engine/TimeArg.h"
#include "platform/ShellOpen.h"
#include "platform/UserMessages.h"
#include "ui_MainWindow.h"

namespace brivane::app {

namespace {
constexpr int kPositionPeriodMs = 500;
constexpr uint32_t kRipCancelWaitMs = 30000;

// The interface preferences, in the program's settings file.
constexpr const char* kToolbarLayoutKey = "Interface/ToolbarLayout";
constexpr const char* kToolbarLabelModeKey = "Interface/ToolbarLabelMode";
constexpr const char* kMinimiseToTrayKey = "Interface/MinimiseToTray";
constexpr const char* kWindowGeometryKey = "Interface/WindowGeometry";
constexpr const char* kJobPaneHeightKey = "Interface/JobPaneHeight";

// Small enough for a 640 x 480 screen; every control still shows its text.
constexpr QSize kMinimumWindowSize(640, 480);

// Without a sound card every open would say so again; once is enough.
constexpr const char* kNoSoundDeviceText = "No sound device could be opened";

platform::UserMessageSink& boxes() { return platform::userMessages(); }

// Told without stopping what goes on: a box that nobody has to answer.
void note(const std::string& text) {
  if (auto* gui = dynamic_cast<GuiMessageSink*>(&boxes()))
    gui->note(text);
  else
    boxes().information(text);
}
}  // namespace

MainWindow::MainWindow(Session& session, QWidget* parent, bool allowGpu, bool trayAvailable)
    : QMainWindow(parent),
      m_session(session),
      m_rip(session),
      m_ui(std::make_unique<Ui::MainWindow>()) {
  m_ui->setupUi(this);
  setWindowIcon(icon(IconId::Program));
  setAcceptDrops(true);
  m_frame = m_ui->skinnedFrame;
  m_toolbar = m_ui->commandToolbar;
  setUpToolbar();
  setUpTray(trayAvailable);
  m_ownModuleWindows = new ModuleWindows(this);
  m_moduleWindows = m_ownModuleWindows->table();
  setUpPlayerPage(allowGpu);
  setUpJobPages();
  showRangeTexts();

  m_session.player().startPlayer(m_page->takeDisplay());
  setTitle(QString());
  // Room for the movie and, below it, for the job pages.
  resize(sizeHint().expandedTo(QSize(900, 660)));
  setMinimumSize(kMinimumWindowSize);
  restoreWindowLayout();

  bindKeys();
  m_positionTimer.setInterval(kPositionPeriodMs);
  connect(&m_positionTimer, &QTimer::timeout, this, &MainWindow::updatePosition);
}

void MainWindow::setUpToolbar() {
  QSettings settings;
  m_toolbar->setLabelMode(settings.value(kToolbarLabelModeKey, CommandToolbar::kTextBelow).toInt());
  m_toolbar->restoreOrder(settings.value(kToolbarLayoutKey).toString());
  connect(m_toolbar, &CommandToolbar::commandTriggered, this, &MainWindow::runCommand);
  connect(m_toolbar, &CommandToolbar::orderChanged, this,
          [](const QString& text) { QSettings().setValue(kToolbarLayoutKey, text); });
  connect(m_toolbar, &CommandToolbar::labelModeChanged, this,
          [](int mode) { QSettings().setValue(kToolbarLabelModeKey, mode); });
}

void MainWindow::setUpTray(bool trayAvailable) {
  m_tray = new TrayController(this, trayAvailable);
  m_tray->setMinimiseToTray(QSettings().value(kMinimiseToTrayKey, false).toBool());
  m_frame->setTrayButtonShown(m_tray->trayButtonWanted());
  // The address may be set while the program runs: the entry looks each
  // time the menu opens.
  m_tray->menu()->setToolTipsVisible(true);
  connect(m_tray->menu(), &QMenu::aboutToShow, this, [this] {
    if (QAction* homePage = m_tray->menu()->entry(kTrayHomePage))
      markAddressEntry(homePage, kCmdTrayHomePage);
  });
  connect(m_frame, &SkinnedFrame::trayButtonClicked, m_tray, &TrayController::sendToTray);
  // Queued: a command may bring a dialog up, which must not run inside the
  // tray menu's signal while the menu and its icon may go away (on exit).
  connect(
      m_tray, &TrayController::commandChosen, this,
      [this](int result) {
        // The controller has brought the window back already.
        if (result != kTrayActivate && result != kTrayNone) runCommand(result);
      },
      Qt::QueuedConnection);
}

void MainWindow::setUpPlayerPage(bool allowGpu) {
  // Made here rather than by the form: the movie box's kind is chosen as the
  // page is made.
  m_page = new PlayerPage(m_frame, allowGpu);
  m_ui->frameLayout->addWidget(m_page, 1);
  connect(m_page, &PlayerPage::beginClicked, this, &MainWindow::begin);
  connect(m_page, &PlayerPage::playClicked, this, &MainWindow::playPause);
  connect(m_page, &PlayerPage::stopClicked, this, &MainWindow::stop);
  connect(m_page, &PlayerPage::endClicked, this, &MainWindow::end);
  connect(m_page, &PlayerPage::seekRequested, this, &MainWindow::seek);
}

void MainWindow::setUpJobPages() {
  // The job pages, one at a time below the player.
  auto* jobs = new QStackedLayout(m_page->jobPageFrame());
  jobs->setContentsMargins(0, 0, 0, 0);
  connect(jobs, &QStackedLayout::currentChanged, this, &MainWindow::jobPageShown);
  m_ripPage = new RipOptionsPage(m_session.settings(), m_page->jobPageFrame());
  m_statusPage = new OutputStatusPage(m_rip, m_page->jobPageFrame());
  jobs->addWidget(m_ripPage);
  jobs->addWidget(m_statusPage);
  auto* cdMaker = new CdMakerPage(m_page->jobPageFrame());
  setCdMakerPage(cdMaker);
  // One sound device: a preview stops the movie first. A running rip has
  // stopped it already, and stopping then would only offer to cancel the rip.
  cdMaker->setStopMovieSound([this] {
    if (!m_rip.running()) stop();
  });
  connect(cdMaker, &CdMakerPage::ripAudioRequested, this, &MainWindow::showRipOptionsPage);
  const QString damaged = m_ripPage->showStoredSettings();
  if (!damaged.isEmpty()) boxes().warning(damaged.toStdString());
  connectRangeSlider();
  m_page->followJobPages(jobs);
  connectJobPages();
}

void MainWindow::connectRangeSlider() {
  CRangeSlider* slider = m_ripPage->rangeSlider();
  connect(slider, &CRangeSlider::marksChanged, this, [this](int from, int to) {
    m_fromPermille = from;
    m_toPermille = to;
  });
  connect(slider, &CRangeSlider::thumbMoved, this, [this] {
    m_marksMoved = true;
    showRangeTexts();
  });
  connect(slider, &CRangeSlider::thumbReleased, this,
          [this](CRangeSlider::Thumb, int permille) { seek(permille); });
}

void MainWindow::connectJobPages() {
  connect(m_ripPage, &RipOptionsPage::ripRequested, this, &MainWindow::startRip);
  connect(m_ripPage, &RipOptionsPage::cdMakerRequested, this, [this] { showCdMakerPage({}); });
  connect(m_ripPage, &RipOptionsPage::soundTrackChosen, this, &MainWindow::chooseSoundTrack);
  connect(m_ripPage, &RipOptionsPage::fromTyped, this, &MainWindow::typeFrom);
  connect(m_ripPage, &RipOptionsPage::toTyped, this, &MainWindow::typeTo);
  connect(m_statusPage, &OutputStatusPage::ripOptionsRequested, this,
          &MainWindow::showRipOptionsPage);
  connect(m_statusPage, &OutputStatusPage::cdMakerRequested, this, [this] { showCdMakerPage({}); });
  connect(m_statusPage, &OutputStatusPage::progressChanged, this, [this](int percent) {
    m_titlePercent = percent;
    applyTitle();
  });
  connect(m_statusPage, &OutputStatusPage::jobEnded, this, &MainWindow::ripEnded);
}

MainWindow::~MainWindow() {
  m_positionTimer.stop();
  delete m_advanced.data();
}

void MainWindow::setTitle(const QString& moviePath) {
  m_moviePath = moviePath;
  applyTitle();
}

void MainWindow::applyTitle() {
  QString title = QString::fromUtf8(kTitle) + " V" + QString::fromUtf8(kProgramVersion);
  if (!m_moviePath.isEmpty()) title += " - [ " + m_moviePath + " ]";
  // Where people look while a rip runs: the taskbar shows the title.
  if (m_titlePercent >= 0) title = QString::number(m_titlePercent) + "% - " + title;
  setWindowTitle(title);
}

bool MainWindow::openMovieFile(const QString& path) {
  if (!offerToCancelRip()) return false;
  // The dialog works on the movie's extractor, which the open replaces;
  // closed now, before a module's window can run its timer meanwhile.
  delete m_advanced.data();
  // The outline reads the movie through a handle of its own, which must not
  // outlive the movie it was opened on.
  stopOutline();
  const bool hadMovie = m_session.player().hasMovie();
  PlayerResult r = m_session.openMovie(path.toStdString(), m_moduleWindows);
  showPlayerMessages();
  if (!r.ok) {
    if (!r.message.empty()) {
      if (r.warning)
        boxes().warning(r.message);
      else
        boxes().information(r.message);
    }
    // A missing file leaves the open movie as it was; any other failure
    // leaves none.
    if (hadMovie && m_session.player().hasMovie()) return false;
    enterNoMovieState();
    return false;
  }
  setTitle(path);
  m_ripPage->rangeSlider()->resetMarks();
  m_marksMoved = false;
  markRange(m_session.engine(), m_session.player().lengthBytes(), 0, 1000);
  fillSoundTracks();
  measureDuration();
  showRangeTexts();
  startOutline();
  m_page->setTrackPosition(0);
  m_positionTimer.start();
  updatePosition();
  return true;
}

void MainWindow::measureDuration() {
  Player& player = m_session.player();
  Engine& engine = m_session.engine();
  // A module that knows the title's length has said it; the sound's time
  // line gives everyone else's.
  if (!player.hasSound() || engine.streamList.reserved > 0) return;
  // The search reads through the sound's file handle while the sound thread
  // is idle; Play puts the sound back where the pictures are, so nothing is
  // sought here (the pictures stay on the one shown).
  const MovieTimeLine line = movieTimeLine(engine, engine.audioExtractor.get(), true);
  if (line.durationSeconds && *line.durationSeconds > 0)
    player.setMeasuredDurationMs(std::llround(*line.durationSeconds * 1000));
}

void MainWindow::enterNoMovieState() {
  m_positionTimer.stop();
  stopOutline();
  setTitle(QString());
  m_page->setTrackPosition(0);
  m_page->setTimeText(formatMovieTime(0));
  m_ripPage->rangeSlider()->resetMarks();
  m_marksMoved = false;
  clearRange(m_session.engine());
  fillSoundTracks();
  showRangeTexts();
  showPlayingState();
}

void MainWindow::fillSoundTracks() {
  const SoundTrackList tracks = listSoundTracks(m_session.engine(), m_session.player());
  QStringList names;
  for (const std::string& name : tracks.names) names << QString::fromStdString(name);
  m_ripPage->setSoundTracks(names, tracks.selected);
}

void MainWindow::chooseSoundTrack(int index) {
  stopOutline();
  report(brivane::chooseSoundTrack(m_session.engine(), m_session.player(),
                                   m_session.settings().currentProfile.audio, index));
  if (m_session.player().hasMovie()) startOutline();
}

void MainWindow::startOutline() {
  Engine& engine = m_session.engine();
  Player& player = m_session.player();
  WaveformStrip* strip = m_page->waveformStrip();
  std::shared_ptr<WaveformSummary> summary =
      m_outlines.find(engine.moviePath, engine.audioStreamId, engine.audioSubStreamId);
  if (!summary || !summary->complete()) {
    summary = player.hasSound() ? m_outline.start(engine, m_session.settings().currentProfile.audio,
                                                  player.lengthBytes())
                                : nullptr;
    if (summary)
      m_outlines.keep(engine.moviePath, engine.audioStreamId, engine.audioSubStreamId, summary);
  }
  strip->setSummary(summary, player.durationMs());
  showRangeOnStrip();
}

void MainWindow::stopOutline() {
  m_outline.stop();
  m_page->waveformStrip()->setSummary(nullptr, 0);
  m_page->waveformStrip()->setPositionMs(-1);
}

void MainWindow::showRangeOnStrip() {
  const int64_t duration = m_session.player().durationMs();
  m_page->waveformStrip()->setSelectionMs(movieTimeAt(duration, m_fromPermille),
                                          movieTimeAt(duration, m_toPermille));
}

void MainWindow::markHeard(RangeEnd end) {
  std::string why = whyRangeIsFixed();
  TypedRangeTime typed;
  if (why.empty()) typed = markHeardTime(m_session.engine(), m_session.player(), end);
  showMarked(end, typed, why);
}

void MainWindow::markDragged(RangeEnd end, double seconds) {
  std::string why = whyRangeIsFixed();
  TypedRangeTime typed;
  if (why.empty()) typed = markTime(m_session.engine(), m_session.player(), end, seconds);
  showMarked(end, typed, why);
}

void MainWindow::showMarked(RangeEnd end, const TypedRangeTime& typed, const std::string& why) {
  if (!typed.ok) {
    showRangeOnStrip();
    boxes().warning(why.empty() ? typed.refusal : why);
    return;
  }
  moveMark(end, typed.permille);
  // The strip shows the end where it was put, finer than its mark.
  const int64_t duration = m_session.player().durationMs();
  int64_t fromMs = movieTimeAt(duration, m_fromPermille),
          toMs = movieTimeAt(duration, m_toPermille);
  std::string error;
  if (const std::optional<TimeArg> t = parseTimeArg(typed.text, &error))
    (end == RangeEnd::From ? fromMs : toMs) = std::llround(t->seconds * 1000);
  m_page->waveformStrip()->setSelectionMs(fromMs, toMs);
  QLineEdit* edit = end == RangeEnd::From ? m_ripPage->fromEdit() : m_ripPage->toEdit();
  edit->setText(QString::fromStdString(typed.text));
}

void MainWindow::clearSelection() {
  if (!whyRangeIsFixed().empty()) return;
  m_ripPage->rangeSlider()->resetMarks();
  m_fromPermille = m_ripPage->rangeSlider()->from();
  m_toPermille = m_ripPage->rangeSlider()->to();
  m_marksMoved = false;
  markRange(m_session.engine(), m_session.player().lengthBytes(), 0, 1000);
  showRangeTexts();
}

void MainWindow::showRangeTexts() {
  const int64_t duration = m_session.player().durationMs();
  if (!m_session.player().hasMovie()) {
    m_ripPage->showRange(QString(), QString());
    return;
  }
  m_ripPage->showRange(formatMovieTime(movieTimeAt(duration, m_fromPermille)),
                       formatMovieTime(movieTimeAt(duration, m_toPermille)));
  showRangeOnStrip();
}

void MainWindow::typeFrom(const QString& text) { typeRangeTime(RangeEnd::From, text); }
void MainWindow::typeTo(const QString& text) { typeRangeTime(RangeEnd::To, text); }

void MainWindow::typeRangeTime(RangeEnd end, const QString& text) {
  const bool isFrom = end == RangeEnd::From;
  QLineEdit* edit = isFrom ? m_ripPage->fromEdit() : m_ripPage->toEdit();
  TypedRangeTime typed;
  typed.refusal = whyRangeIsFixed();
  if (typed.refusal.empty())
    typed =
        brivane::typeRangeTime(m_session.engine(), end, text.toStdString(), movieForTypedTimes());
  if (!typed.ok) {
    boxes().warning(typed.refusal);
    edit->setText(formatMovieTime(
        movieTimeAt(m_session.player().durationMs(), isFrom ? m_fromPermille : m_toPermille)));
    return;
  }
  moveMark(end, typed.permille);
  edit->setText(QString::fromStdString(typed.text));
}

std::string MainWindow::whyRangeIsFixed() const {
  if (!m_session.player().hasMovie()) return lookupText(textid::kNoMovieOpened);
  if (m_rip.running()) return Player::kJobRunningText;
  return {};
}

TypedTimeMovie MainWindow::movieForTypedTimes() {
  TypedTimeMovie movie;
  movie.lengthBytes = m_session.player().lengthBytes();
  if (!m_session.player().hasSound()) return movie;
  movie.readTimeLine = [this] {
    // The search reads through the sound's file handle, so the sound thread
    // must be idle: the player stops. Play puts the sound back where the
    // pictures are.
    report(m_session.player().stop());
    Engine& engine = m_session.engine();
    return movieTimeLine(engine, engine.audioExtractor.get());
  };
  return movie;
}

void MainWindow::moveMark(RangeEnd end, int permille) {
  // The thumb goes to the place; the range keeps the typed byte position.
  CRangeSlider* slider = m_ripPage->rangeSlider();
  const QSignalBlocker block(slider);
  if (end == RangeEnd::From)
    slider->setFrom(permille);
  else
    slider->setTo(permille);
  m_fromPermille = slider->from();
  m_toPermille = slider->to();
}

void MainWindow::updatePosition() {
  showPlayerMessages();
  showPlayingState();  // the movie may have played to its end
  Player& player = m_session.player();
  if (!player.hasMovie()) return;
  if (!m_page->trackDragged()) m_page->setTrackPosition(std::max(0, player.positionPermille()));
  const int shown = m_page->timeTrack()->sliderPosition();
  m_page->setTimeText(formatMovieTime(movieTimeAt(player.durationMs(), shown)));
  m_page->waveformStrip()->setPositionMs(movieTimeAt(player.durationMs(), shown));
  if (m_marksMoved) {
    markRange(m_session.engine(), player.lengthBytes(), m_fromPermille, m_toPermille);
    m_marksMoved = false;
  }
}

void MainWindow::showPlayerMessages() {
  for (const auto& m : m_session.player().takeMessages()) {
    const QString text = QString::fromStdString(m.text);
    if (text.startsWith(QLatin1String(kNoSoundDeviceText))) {
      if (m_toldOnce.contains(QLatin1String(kNoSoundDeviceText))) continue;
      m_toldOnce << QLatin1String(kNoSoundDeviceText);
      // The movie opens and plays without sound: nothing to answer, and the
      // open must not wait for it.
      note(m.text);
      continue;
    }
    if (m.warning)
      boxes().warning(m.text);
    else
      boxes().information(m.text);
  }
}

bool MainWindow::offerToCancelRip() {
  if (!m_rip.running()) return true;
  if (!boxes().question(
          "A rip is running and uses the movie's sound.\nDo you want to cancel the rip?"))
    return false;
  if (!m_rip.cancelAndWait(kRipCancelWaitMs)) {
    boxes().warning("The rip did not stop in time; try again in a moment.");
    return false;
  }
  return true;
}

void MainWindow::report(const PlayerResult& result) {
  showPlayerMessages();
  if (result.ok || result.message.empty()) return;
  if (result.message == Player::kJobRunningText) {
    offerToCancelRip();
    return;
  }
  // The buttons do nothing without a movie.
  if (!m_session.player().hasMovie()) return;
  if (result.warning)
    boxes().warning(result.message);
  else
    boxes().information(result.message);
}

void MainWindow::begin() {
  report(m_session.player().showFirst());
  m_page->showPlaying(false);
}

void MainWindow::play() {
  // At the end of the movie Play does nothing.
  if (m_page->timeTrack()->sliderPosition() >= 1000 && m_session.player().hasMovie()) return;
  report(m_session.player().play());
  showPlayingState();
}

void MainWindow::stop() {
  if (!m_session.player().hasMovie()) return;
  report(m_session.player().stop());
  // The threads take the stop in a moment: the button need not wait.
  m_page->showPlaying(false);
}

void MainWindow::end() {
  report(m_session.player().showLast());
  m_page->showPlaying(false);
}

void MainWindow::seek(int permille) {
  if (!m_session.player().hasMovie()) return;
  bool dropped = false;
  report(m_session.player().seekPermille(permille, &dropped));
  // A dropped seek leaves the track where the picture is: the next release
  // tries again.
  if (!dropped) updatePosition();
}

void MainWindow::activate(const QString& moviePath) {
  if (m_page->isFullScreen()) m_page->setFullScreen(false);
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  if (!moviePath.isEmpty()) openMovieFile(moviePath);
}

void MainWindow::chooseAndOpenFile() {
  QFileDialog dialog(this, QStringLiteral("Open"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The filters match either case only in Qt's own dialog.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(openFileNameFilters());
  const QString folder = rememberedFolder(kMovieFolderKey);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  rememberFolderOf(kMovieFolderKey, dialog.selectedFiles().first());
  openMovieFile(dialog.selectedFiles().first());
}

void MainWindow::openMedia() {
  const std::vector<MovieDisc> discs = findMovieDiscs(m_mountTable);
  std::string root;
  if (!needsDriveChooser(discs)) {
    root = discs.front().mountPoint;
  } else {
    QStringList roots;
    for (const MovieDisc& d : discs) roots << QString::fromStdString(d.mountPoint);
    DriveChooserDialog chooser(roots, this);
    if (chooser.exec() != QDialog::Accepted) return;
    root = chooser.chosen().toStdString();
  }
  if (root.empty()) {
    boxes().information(formatText(textid::kVideoFileNotFound, ""));
    return;
  }
  const DiscMovie movie = locateDiscMovie(root, m_session.engine().inputModules);
  if (movie.path.empty()) {
    boxes().information(movie.message);
    return;
  }
  openMovieFile(QString::fromStdString(movie.path));
}

void MainWindow::showPopup(const QList<std::pair<int, QString>>& entries) {
  QMenu menu(this);
  for (const auto& [command, text] : entries) {
    if (command == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(text);
    a->setData(command);
    markAddressEntry(a, command);
  }
  menu.setToolTipsVisible(true);
  if (QAction* chosen = menu.exec(QCursor::pos())) runCommand(chosen->data().toInt());
}

// The web addresses are settings: [Addresses] in Brivane.conf of the
// user's configuration folder. Empty when none is set; the user is told.
QString MainWindow::storedAddress(const QString& key, const QString& what) {
  QSettings settings;
  const QString address = settings.value("Addresses/" + key).toString();
  if (address.isEmpty())
    boxes().information(QStringLiteral("No address is set for %1: set %2 under [Addresses] in %3.")
                            .arg(what, key, settings.fileName())
                            .toStdString());
  return address;
}

void MainWindow::openAddress(const QString& key, const QString& what) {
  const QString address = storedAddress(key, what);
  if (address.isEmpty()) return;
  std::string why;
  if (!platform::shellOpen(address.toStdString(), &why)) boxes().warning(why);
}

void MainWindow::openFolder(const QString& folder) {
  // xdg-open starts whatever it finds, and fails only later, by its exit
  // code, where no file manager is installed: it is followed, not detached.
  // A file manager that it waits for keeps it running; then all went well.
  auto* opener = new QProcess(this);
  opener->setProcessChannelMode(QProcess::SeparateChannels);
  opener->setStandardOutputFile(QProcess::nullDevice());
  const QString shown = QDir::toNativeSeparators(folder);
  auto fail = [shown](const QString& why) {
    boxes().warning(QStringLiteral("The folder %1 could not be opened: %2.\nOpen it with a file "
                                   "manager of your choice.")
                        .arg(shown, why)
                        .toStdString());
  };
  connect(opener, &QProcess::errorOccurred, this, [opener, fail](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    fail(QStringLiteral("xdg-open cannot be started (it comes with the xdg-utils package)"));
    opener->deleteLater();
  });
  connect(opener, &QProcess::finished, this, [opener, fail](int code, QProcess::ExitStatus how) {
    const QString said = QString::fromLocal8Bit(opener->readAllStandardError()).trimmed();
    if (how != QProcess::NormalExit || code != 0)
      fail(said.isEmpty()
               ? QStringLiteral("xdg-open found no program for it (exit code %1)").arg(code)
               : said);
    opener->deleteLater();
  });
  // A name starting with '-' is no option.
  opener->start(QStringLiteral("xdg-open"),
                {folder.startsWith('-') ? QStringLiteral("./") + folder : folder});
}

MainWindow::CommandAction MainWindow::actionOf(int command) {
  // The tray menu's entries do what the toolbar's and the popups' do.
  static const std::pair<int, CommandAction> kActions[] = {
      {kCmdOpenFile, &MainWindow::chooseAndOpenFile},
      {kCmdOpenMedia, &MainWindow::openMedia},
      {kCmdTrayOpenMedia, &MainWindow::openMedia},
      {kCmdProperty, &MainWindow::showMediaProperties},
      {kCmdOptions, &MainWindow::openAdvancedOptions},
      {kCmdTrayOptions, &MainWindow::openAdvancedOptions},
      {kCmdTools, &MainWindow::showToolsMenu},
      {kCmdHelp, &MainWindow::openUserGuide},
      {kCmdManual, &MainWindow::openUserGuide},
      {kCmdTrayManual, &MainWindow::openUserGuide},
      {kCmdWebLinks, &MainWindow::showWebLinksMenu},
      {kCmdOpenOutputFolder, &MainWindow::openOutputFolder},
      {kCmdCheckUpdates, &MainWindow::checkForUpdates},
      {kCmdHomePage, &MainWindow::openHomePage},
      {kCmdTrayHomePage, &MainWindow::openHomePage},
      {kCmdSupport, &MainWindow::openSupportPage},
      {kCmdAbout, &MainWindow::showAbout},
      {kCmdActivateWindow, &MainWindow::activateFromTray},
      {kCmdTrayExit, &MainWindow::exitFromTray},
  };
  for (const auto& [known, action] : kActions)
    if (known == command) return action;
  return nullptr;
}

void MainWindow::runCommand(int command) {
  if (const CommandAction action = actionOf(command)) (this->*action)();
}

void MainWindow::showToolsMenu() {
  showPopup({{kCmdOpenOutputFolder, lookupText(textid::kOpenOutputDirectory)},
             {0, {}},
             {kCmdCheckUpdates, lookupText(textid::kCheckForUpdates)}});
}

void MainWindow::showWebLinksMenu() {
  showPopup({{kCmdHomePage, lookupText(textid::kWebsite)},
             {kCmdSupport, lookupText(textid::kSupportServices)},
             {0, {}},
             {kCmdAbout, lookupText(textid::kAbout)}});
}

void MainWindow::showMediaProperties() {
  const Player& player = m_session.player();
  if (!player.hasMovie() || !player.hasPictures()) {
    boxes().warning(lookupText(textid::kNoMovieOpened));
    return;
  }
  MediaPropertyDialog dialog(mediaProperties(m_session.engine()), this);
  dialog.exec();
}

void MainWindow::openOutputFolder() {
  const std::string base = m_session.settings().config.audioOutputBase();
  const auto slash = base.find_last_of('/');
  if (base.size() <= 3 || slash == std::string::npos) return;
  openFolder(QString::fromStdString(base.substr(0, slash == 0 ? 1 : slash)));
}

void MainWindow::checkForUpdates() {
  const QString address = storedAddress(QStringLiteral("UpdateDescription"),
                                        QString::fromUtf8(lookupText(textid::kCheckForUpdates)));
  if (address.isEmpty()) return;
  std::string why;
  if (!platform::startDetached(
          {m_session.moduleDir() + "/update", "Brivane", kProgramVersion, address.toStdString()},
          &why))
    boxes().warning("The updater cannot be started: " + why);
}

void MainWindow::openHomePage() {
  openAddress("HomePage", QString::fromUtf8(lookupText(textid::kWebsite)));
}

void MainWindow::openSupportPage() {
  openAddress("SupportPage", QString::fromUtf8(lookupText(textid::kSupportServices)));
}

void MainWindow::showAbout() {
  AboutDialog about(storedSupportAddresses(), this);
  about.exec();
}

void MainWindow::activateFromTray() {
  if (m_tray->iconShown())
    m_tray->restore();
  else
    activate(QString());
}

void MainWindow::exitFromTray() {
  // From the tray the window is hidden, and closing a hidden window does not
  // end the program by itself.
  if (close() && m_tray->iconShown()) QCoreApplication::quit();
}

void MainWindow::openAdvancedOptions() {
  Player& player = m_session.player();
  if (!player.hasMovie()) {
    boxes().warning(lookupText(textid::kNoMovieOpened));
    return;
  }
  // A running rip hears the changes; only playback stops.
  if (!m_rip.running()) report(player.stop());
  if (m_advanced) {
    m_advanced->raise();
    m_advanced->activateWindow();
    return;
  }
  QStringList names;
  for (int i = 0; i < m_ripPage->soundTrackCombo()->count(); ++i)
    if (m_ripPage->soundTrackCombo()->itemData(i).isValid())
      names << m_ripPage->soundTrackCombo()->itemText(i);
  m_advanced =
      new AdvancedOptionsDialog(m_session.settings(), m_session.engine().audioExtractor.get(),
                                names, m_ripPage->soundTrackCombo()->currentIndex(), this);
  m_advanced->setAttribute(Qt::WA_DeleteOnClose);
  m_advanced->show();
}

bool MainWindow::startRip(rip::RipKind kind) {
  updatePosition();
  if (!m_rip.start(kind)) return false;
  showOutputStatusPage();
  m_statusPage->follow();
  return true;
}

AdvancedOptionsDialog* MainWindow::advancedOptionsDialog() const { return m_advanced; }

QWidget* MainWindow::currentJobPage() const {
  auto* jobs = static_cast<QStackedLayout*>(m_page->jobPageFrame()->layout());
  return jobs->currentWidget();
}

void MainWindow::showRipOptionsPage() {
  static_cast<QStackedLayout*>(m_page->jobPageFrame()->layout())->setCurrentWidget(m_ripPage);
}

void MainWindow::showOutputStatusPage() {
  static_cast<QStackedLayout*>(m_page->jobPageFrame()->layout())->setCurrentWidget(m_statusPage);
}

void MainWindow::setCdMakerPage(QWidget* page) {
  auto* jobs = static_cast<QStackedLayout*>(m_page->jobPageFrame()->layout());
  if (m_cdMakerPage) jobs->removeWidget(m_cdMakerPage);
  m_cdMakerPage = page;
  if (page) jobs->addWidget(page);
}

void MainWindow::showCdMakerPage(const std::vector<std::string>& files) {
  if (m_cdMakerPage)
    static_cast<QStackedLayout*>(m_page->jobPageFrame()->layout())->setCurrentWidget(m_cdMakerPage);
  // A finished rip for burning hands its files to the burn list, under the
  // movie's name as the disc's title: the user came here to burn them.
  if (auto* cdMaker = qobject_cast<CdMakerPage*>(m_cdMakerPage); cdMaker && !files.empty()) {
    cdMaker->setDiscTitle(QFileInfo(m_moviePath).completeBaseName());
    cdMaker->addFiles(files);
  }
  emit cdMakerPageRequested(files);
}

void MainWindow::ripEnded(rip::RipKind kind, rip::RipOutcome outcome,
                          const std::vector<std::string>& files) {
  m_titlePercent = -1;
  applyTitle();
  // A cancelled or failed job has said so; the status page stays, idle.
  if (outcome != rip::RipOutcome::Finished) return;
  if (kind == rip::RipKind::Burn)
    showCdMakerPage(files);
  else if (!m_rip.shutsDownAfter())
    showRipOptionsPage();
}

void MainWindow::closeWithoutAsking() {
  m_askBeforeClosing = false;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (m_closed) {
    event->accept();
    return;
  }
  if (m_rip.running()) {
    if (m_askBeforeClosing &&
        !boxes().question("A rip is running.\nDo you want to cancel it and exit Brivane?")) {
      m_askBeforeClosing = true;
      event->ignore();
      return;
    }
    // The job's own clean-up closes and patches its files.
    m_rip.cancelAndWait(kRipCancelWaitMs);
  }
  m_closed = true;
  m_positionTimer.stop();
  stopOutline();
  if (m_advanced) m_advanced->close();
  if (m_page->isFullScreen()) m_page->setFullScreen(false);
  storeWindowLayout();
  std::string why;
  if (!m_session.shutDown(&why)) boxes().warning("The settings were not stored: " + why);
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  const QString path = urls.first().toLocalFile();
  // Opened once the drop has ended, so the source is not kept waiting while
  // the modules scan the movie.
  QMetaObject::invokeMethod(
      this, [this, path] { openMovieFile(path); }, Qt::QueuedConnection);
}

// The guide is HTML: the desktop's browser shows it.
void MainWindow::openUserGuide() {
  const QString programDir = QString::fromStdString(m_session.programDir());
  const QString guide = findUserGuide(programDir);
  if (guide.isEmpty()) {
    boxes().warning("The user's guide was not found; it was looked for at " +
                    userGuideCandidates(programDir).join(QStringLiteral(" and ")).toStdString() +
                    ".");
    return;
  }
  std::string why;
  if (!platform::shellOpen(guide.toStdString(), &why)) boxes().warning(why);
}

QString MainWindow::addressKeyOf(int command) {
  switch (command) {
    case kCmdHomePage:
    case kCmdTrayHomePage:
      return QStringLiteral("Addresses/HomePage");
    case kCmdSupport:
      return QStringLiteral("Addresses/SupportPage");
    case kCmdCheckUpdates:
      return QStringLiteral("Addresses/UpdateDescription");
    default:
      return {};
  }
}

void MainWindow::markAddressEntry(QAction* entry, int command) {
  const QString key = addressKeyOf(command);
  if (key.isEmpty()) return;
  QSettings settings;
  const bool known = !settings.value(key).toString().trimmed().isEmpty();
  entry->setEnabled(known);
  // Says why the entry is grey and how to change that, instead of an entry
  // that leads nowhere.
  entry->setToolTip(known ? QString()
                          : QStringLiteral("No address is set: set %1 under [Addresses] in %2.")
                                .arg(key.section('/', 1), settings.fileName()));
}

void MainWindow::restoreWindowLayout() {
  QSettings settings;
  restoreGeometry(settings.value(kWindowGeometryKey).toByteArray());
  m_page->setJobPaneHeight(settings.value(kJobPaneHeightKey, 0).toInt());
}

void MainWindow::storeWindowLayout() {
  QSettings settings;
  settings.setValue(kWindowGeometryKey, saveGeometry());
  if (m_page->jobPaneHeight() > 0) settings.setValue(kJobPaneHeightKey, m_page->jobPaneHeight());
}

void MainWindow::bindKeys() {
  auto* keys = new PlayerKeys(this, m_page->movieBox());
  connect(keys, &PlayerKeys::openFileRequested, this, [this] { runCommand(kCmdOpenFile); });
  connect(keys, &PlayerKeys::helpRequested, this, [this] { runCommand(kCmdHelp); });
  connect(keys, &PlayerKeys::playPauseRequested, this, &MainWindow::playPause);
  connect(keys, &PlayerKeys::seekRequested, this, &MainWindow::seekBySeconds);
  connect(keys, &PlayerKeys::firstPictureRequested, this, &MainWindow::begin);
  connect(keys, &PlayerKeys::lastPictureRequested, this, &MainWindow::end);
  connect(keys, &PlayerKeys::markFromRequested, this, [this] { markHeard(RangeEnd::From); });
  connect(keys, &PlayerKeys::markToRequested, this, [this] { markHeard(RangeEnd::To); });
  connect(keys, &PlayerKeys::clearRangeRequested, this, &MainWindow::clearSelection);
  connect(keys, &PlayerKeys::fullScreenRequested, this,
          [this] { m_page->setFullScreen(!m_page->isFullScreen()); });
  connect(m_page->waveformStrip(), &WaveformStrip::edgeDragged, this,
          [this](bool from, double seconds) {
            markDragged(from ? RangeEnd::From : RangeEnd::To, seconds);
          });
}

void MainWindow::playPause() {
  // As the button says: the player may still be taking a stop in.
  if (m_page->showsPlaying())
    stop();
  else
    play();
}

void MainWindow::seekBySeconds(int seconds) {
  Player& player = m_session.player();
  const int64_t length = player.lengthBytes();
  const int64_t durationMs = player.durationMs();
  if (!player.hasMovie() || length <= 0 || durationMs <= 0) return;
  const bool wasPlaying = m_page->showsPlaying();
  // Bytes stand for time evenly enough over a few seconds.
  const auto step = static_cast<int64_t>(static_cast<double>(length) * seconds * 1000.0 /
                                         static_cast<double>(durationMs));
  bool dropped = false;
  report(player.seekBytes(std::clamp<int64_t>(player.positionBytes() + step, 0, length), &dropped));
  // The seek stops the sound even when it is dropped: play on from the
  // picture on show.
  if (wasPlaying) report(player.play());
  showPlayingState();
  if (!dropped) updatePosition();
}

void MainWindow::showPlayingState() { m_page->showPlaying(m_session.player().isPlaying()); }

void MainWindow::jobPageShown() {
  // Alt+B and Alt+E are the CD maker page's own (Erase, Delete) while it is
  // on show; Begin and End give them up meanwhile.
  m_page->setBeginEndMnemonics(currentJobPage() != m_cdMakerPage);
}

}  // namespace brivane::app
