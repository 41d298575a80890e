// SPDX-License-Identifier: GPL-2.0-or-later
// The player page.
#include "app/player/PlayerPage.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QToolTip>
#include <algorithm>

#include "app/player/IdlePicture.h"
#include "app/player/WaveformStrip.h"
#include "app/widgets/Icons.h"
#include "ui_PlayerPage.h"

namespace brivane::app {

namespace {
// The movie box at the window's default size: 222 x 118 dialog units, a
// dialog unit being a quarter of the font's mean character width across
// and an eighth of its height down.
QSize movieBoxDefaultSize(const QFont& font) {
  const QFontMetrics fm(font);
  const int meanWidth =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
      52;
  return QSize(222 * meanWidth / 4, 118 * fm.height() / 8);
}

// Still a picture one can follow at the smallest window size.
constexpr QSize kMovieBoxMinimum(160, 90);

void setIcon(QPushButton* button, IconId id) {
  button->setIcon(icon(id));
  button->setIconSize(QSize(24, 24));
}
}  // namespace

PlayerPage::PlayerPage(QWidget* parent, bool allowGpu)
    : QWidget(parent), m_ui(std::make_unique<Ui::PlayerPage>()) {
  m_ui->setupUi(this);
  m_box = createMovieBox(m_ui->movieBoxHost, allowGpu);
  m_box.widget->setObjectName("movieBox");
  // The box gives way first when the window is made small; at the window's
  // default size it gets its planned size or more.
  m_box.widget->setMinimumSize(kMovieBoxMinimum);
  m_box.widget->setBaseSize(movieBoxDefaultSize(font()));
  setMovieBoxIdleIcon(m_box.widget, icon(IconId::Program));
  m_box.widget->installEventFilter(this);
  m_ui->movieBoxLayout->addWidget(m_box.widget);
  m_strip = new WaveformStrip(m_ui->waveformHost);
  m_ui->waveformLayout->addWidget(m_strip);

  // Spare height goes to the movie, never to the job pages.
  m_ui->pageSplitter->setStretchFactor(0, 1);
  m_ui->pageSplitter->setStretchFactor(1, 0);

  setIcon(m_ui->beginButton, IconId::Begin);
  setIcon(m_ui->playButton, IconId::Play);
  setIcon(m_ui->stopButton, IconId::Stop);
  setIcon(m_ui->endButton, IconId::End);
  setIcon(m_ui->fullScreenButton, IconId::FullScreen);

  connect(m_ui->beginButton, &QPushButton::clicked, this, &PlayerPage::beginClicked);
  connect(m_ui->playButton, &QPushButton::clicked, this, &PlayerPage::playClicked);
  connect(m_ui->stopButton, &QPushButton::clicked, this, &PlayerPage::stopClicked);
  connect(m_ui->endButton, &QPushButton::clicked, this, &PlayerPage::endClicked);
  connect(m_ui->fullScreenButton, &QPushButton::clicked, this, [this] { setFullScreen(true); });

  // A drag seeks once, where the thumb is let go; a key or a click on the
  // track seeks at once.
  QSlider* track = m_ui->timeTrack;
  track->setTracking(false);
  track->installEventFilter(this);
  connect(track, &QSlider::valueChanged, this, [this](int value) {
    if (!m_ui->timeTrack->isSliderDown()) emit seekRequested(value);
  });
  connect(track, &QSlider::sliderReleased, this,
          [this] { emit seekRequested(m_ui->timeTrack->sliderPosition()); });
  // The time text changes twice a second while a movie plays. At a fixed
  // size the new text only repaints the label; otherwise each change lays
  // out the whole window again on the window's thread.
  QLabel* time = m_ui->timeText;
  time->setFixedSize(
      time->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 2 * time->margin() + 8,
      time->sizeHint().height());
  if (QLayout* around = time->parentWidget()->layout())
    around->setAlignment(time, Qt::AlignHCenter);
  setTimeText(QStringLiteral("0:00:00"));
}

PlayerPage::~PlayerPage() {
  // A full-screen box is a window of its own: it goes with the page.
  if (m_fullScreen) setFullScreen(false);
}

QPushButton* PlayerPage::beginButton() const { return m_ui->beginButton; }
QPushButton* PlayerPage::playButton() const { return m_ui->playButton; }
QPushButton* PlayerPage::stopButton() const { return m_ui->stopButton; }
QPushButton* PlayerPage::endButton() const { return m_ui->endButton; }
QPushButton* PlayerPage::fullScreenButton() const { return m_ui->fullScreenButton; }
QSlider* PlayerPage::timeTrack() const { return m_ui->timeTrack; }
QWidget* PlayerPage::jobPageFrame() const { return m_ui->jobPageFrame; }
QSplitter* PlayerPage::splitter() const { return m_ui->pageSplitter; }

void PlayerPage::followJobPages(QStackedLayout* pages) {
  connect(pages, &QStackedLayout::currentChanged, this,
          [this, pages](int index) { fitJobPage(pages->widget(index)); });
  connect(m_ui->pageSplitter, &QSplitter::splitterMoved, this, [this] {
    if (m_jobPageGrows) m_jobPaneHeight = m_ui->jobPageFrame->height();
  });
  fitJobPage(pages->currentWidget());
}

void PlayerPage::setJobPaneHeight(int pixels) {
  m_jobPaneHeight = std::max(0, pixels);
  if (m_jobPageGrows) applyJobPaneHeight();
}

void PlayerPage::applyJobPaneHeight() {
  if (m_jobPaneHeight <= 0) return;
  const QList<int> sizes = m_ui->pageSplitter->sizes();
  int total = sizes.value(0) + sizes.value(1);
  // Before the first layout the splitter has no sizes; the movie box's side
  // absorbs any later change of the window's height.
  if (total <= 0) total = std::max(height(), m_jobPaneHeight + 1);
  m_ui->pageSplitter->setSizes({std::max(1, total - m_jobPaneHeight), m_jobPaneHeight});
}

void PlayerPage::fitJobPage(QWidget* page) {
  auto* pages = qobject_cast<QStackedLayout*>(m_ui->jobPageFrame->layout());
  if (!page || !pages) return;
  // Hidden pages take no room, so the stack asks for what the page in front
  // needs rather than what the tallest page would.
  for (int i = 0; i < pages->count(); ++i) {
    QWidget* w = pages->widget(i);
    QSizePolicy policy = w->sizePolicy();
    policy.setVerticalPolicy(w == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    w->setSizePolicy(policy);
  }
  // A page can use more height when something in it wants to expand (a
  // list); a stretch at the bottom of a form does not count.
  bool grows = false;
  for (const QWidget* w : page->findChildren<QWidget*>())
    grows = grows || (w->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag);
  const int margins = pages->contentsMargins().top() + pages->contentsMargins().bottom();
  m_jobPageGrows = grows;
  const int cap = grows ? QWIDGETSIZE_MAX : page->sizeHint().height() + margins;
  m_ui->jobPageFrame->setMaximumHeight(cap);
  pages->invalidate();
  if (grows) {
    applyJobPaneHeight();
    return;
  }
  // The splitter keeps a pane's size when its maximum shrinks: what the
  // page cannot use goes to the movie box here.
  QList<int> sizes = m_ui->pageSplitter->sizes();
  if (sizes.size() == 2 && sizes[1] > cap) {
    sizes[0] += sizes[1] - cap;
    sizes[1] = cap;
    m_ui->pageSplitter->setSizes(sizes);
  }
}

void PlayerPage::setTimeText(const QString& text) {
  m_timeText = text;
  m_ui->timeText->setText(text);
  m_ui->timeTrack->setToolTip(text);
  if (QToolTip::isVisible() && m_ui->timeTrack->underMouse())
    QToolTip::showText(QCursor::pos(), text, m_ui->timeTrack);
}

void PlayerPage::setTrackPosition(int permille) {
  if (trackDragged()) return;
  QSignalBlocker quiet(m_ui->timeTrack);  // the timer moves it: no seek
  m_ui->timeTrack->setValue(permille);
}

void PlayerPage::showPlaying(bool playing) {
  if (playing == m_playing) return;
  m_playing = playing;
  m_ui->playButton->setText(playing ? QStringLiteral("&Pause") : QStringLiteral("&Play"));
  setIcon(m_ui->playButton, playing ? IconId::Pause : IconId::Play);
}

void PlayerPage::setBeginEndMnemonics(bool on) {
  m_ui->beginButton->setText(on ? QStringLiteral("&Begin") : QStringLiteral("Begin"));
  m_ui->endButton->setText(on ? QStringLiteral("&End") : QStringLiteral("End"));
}

bool PlayerPage::trackDragged() const { return m_ui->timeTrack->isSliderDown(); }

void PlayerPage::setFullScreen(bool on) {
  QWidget* box = m_box.widget;
  if (on == m_fullScreen || !box) return;
  m_fullScreen = on;
  if (on) {
    // Out of the page into a window of its own over the whole screen.
    m_ui->movieBoxLayout->removeWidget(box);
    box->setParent(nullptr, Qt::Window);
    // Without a window manager the full-screen state alone changes no size.
    if (const QScreen* screen = window()->screen()) box->setGeometry(screen->geometry());
    box->showFullScreen();
    box->activateWindow();
    box->setFocus();
    window()->hide();
  } else {
    box->hide();
    // The full-screen state stays with a widget that goes back into a
    // layout, and with it the size of the screen: the page would show the
    // box's top-left corner, and the rest of the picture nowhere.
    box->setWindowState(box->windowState() & ~Qt::WindowFullScreen);
    // In one step: a window flag cleared first would leave for a moment a
    // child without a parent, whose native window is then moved into the
    // page instead of being dropped.
    box->setParent(m_ui->movieBoxHost, Qt::Widget);
    m_ui->movieBoxLayout->addWidget(box);
    box->show();
    window()->show();
    emit fullScreenLeft();
  }
}

bool PlayerPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_box.widget && m_fullScreen) {
    if (event->type() == QEvent::MouseButtonRelease ||
        (event->type() == QEvent::KeyPress &&
         static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)) {
      setFullScreen(false);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace brivane::app
