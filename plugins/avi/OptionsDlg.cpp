// SPDX-License-Identifier: GPL-2.0-or-later
// COptionsDlg: the choice of video compressor and audio format, and the
// encoder options of each compressor for one pass or either of two. The
// window itself is the form OptionsDlg.ui.
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <cstdio>

#include "plugins/avi/AviModule.h"
#include "ui_OptionsDlg.h"

namespace brivane::avi {

namespace {

// Works on copies of the module's usable and audio lists, so edits made while it is open reach
// ModuleState only through apply, after the dialog has closed.
class COptionsDlg : public QDialog {
 public:
  // The lists are filled before selectChoice so setCurrentRow has rows to pick, and the controls
  // are connected last, so the row changes made here fire no handler; that is why showCompressor
  // and showFormats are called by hand.
  COptionsDlg(ModuleState& state, QWidget* parent = nullptr)
      : QDialog(parent), m_state(state), m_usable(state.usable), m_audio(state.audio) {
    m_ui.setupUi(this);
    fillLists();
    selectChoice();
    showCompressor();
    showFormats();
    connectControls();
  }

  // After either button: the configurations go back to the module; on OK
  // the selection becomes the choice.
  void apply(bool ok) {
    // Configurations are copied back by handler into both installed and usable, so the settings
    // block and a later dialog see the same text; this runs on Cancel too.
    for (const auto& copy : m_usable)
      for (auto& c : m_state.installed)
        if (c.handler == copy.handler)
          for (int k = 0; k < 3; ++k) c.state[k] = copy.state[k];
    for (const auto& copy : m_usable)
      for (auto& c : m_state.usable)
        if (c.handler == copy.handler)
          for (int k = 0; k < 3; ++k) c.state[k] = copy.state[k];
    if (!ok) return;
    applyVideo();
    applyAudio();
  }

 private:
  void fillLists() {
    for (const auto& c : m_usable)
      m_ui.videoList1000->addItem(QString::fromStdString(c.description));
    m_ui.videoList1000->addItem("<< Uncompressed Video >>");
    for (const auto& d : m_audio) m_ui.audioList1004->addItem(QString::fromStdString(d.longName));
    m_ui.audioList1004->addItem("<< Uncompressed PCM Audio >>");
  }

  // The module's choice, or the uncompressed lines.
  void selectChoice() {
    // The row past the last compressor is the uncompressed line that fillLists appends; with
    // several matches the last one wins.
    int videoRow = static_cast<int>(m_usable.size());
    for (size_t i = 0; i < m_usable.size(); ++i)
      if (m_state.chosenSet && m_usable[i].handler == m_state.chosen.handler)
        videoRow = static_cast<int>(i);
    m_ui.videoList1000->setCurrentRow(videoRow);
    int driverRow = static_cast<int>(m_audio.size());
    for (size_t i = 0; i < m_audio.size(); ++i)
      for (size_t k = 0; k < m_audio[i].formats.size(); ++k)
        if (m_audio[i].formats[k].bytes == m_state.chosenAudio) {
          driverRow = static_cast<int>(i);
          // Remembered for showFormats, which selects this row in the chosen driver's format list.
          m_formatRow = static_cast<int>(k);
        }
    m_ui.audioList1004->setCurrentRow(driverRow);
  }

  void connectControls() {
    connect(m_ui.videoList1000, &QListWidget::currentRowChanged, this,
            [this] { showCompressor(); });
    connect(m_ui.videoList1000, &QListWidget::itemDoubleClicked, this, [this] { configure(0); });
    connect(m_ui.configure1012, &QPushButton::clicked, this, [this] { configure(0); });
    // The two pass buttons alternate: configuring the first pass enables only the second, and the
    // reverse.
    connect(m_ui.firstPass1013, &QPushButton::clicked, this, [this] {
      configure(1);
      m_ui.firstPass1013->setEnabled(false);
      m_ui.secondPass1011->setEnabled(true);
    });
    connect(m_ui.secondPass1011, &QPushButton::clicked, this, [this] {
      configure(2);
      m_ui.secondPass1011->setEnabled(false);
      m_ui.firstPass1013->setEnabled(true);
    });
    connect(m_ui.audioList1004, &QListWidget::currentRowChanged, this, [this] {
      // Taken before showFormats clears the list, so the same row index stays selected among the
      // new driver's formats when it has that many.
      m_formatRow = m_ui.formatList1005->currentRow();
      showFormats();
    });
  }

  void applyVideo() {
    const int row = m_ui.videoList1000->currentRow();
    // Any row outside the usable compressors, including the uncompressed line, chooses
    // uncompressed video.
    if (row >= 0 && row < static_cast<int>(m_usable.size())) {
      m_state.chosen = m_usable[static_cast<size_t>(row)];
      m_state.chosenSet = true;
    } else {
      chooseUncompressedVideo(m_state);
    }
  }

  void applyAudio() {
    const int driver = m_ui.audioList1004->currentRow();
    const int format = m_ui.formatList1005->currentRow();
    // Both rows must be valid; the uncompressed PCM line shows no formats, so it leaves
    // chosenAudio empty and the driver id 0.
    if (driver >= 0 && driver < static_cast<int>(m_audio.size()) && format >= 0 &&
        format < static_cast<int>(m_audio[static_cast<size_t>(driver)].formats.size())) {
      const AudioDriver& d = m_audio[static_cast<size_t>(driver)];
      m_state.chosenAudio = d.formats[static_cast<size_t>(format)].bytes;
      m_state.chosenDriver = d.id;
    } else {
      m_state.chosenAudio.clear();
      m_state.chosenDriver = 0;
    }
  }

  Compressor* selected() {
    const int row = m_ui.videoList1000->currentRow();
    return row >= 0 && row < static_cast<int>(m_usable.size()) ? &m_usable[static_cast<size_t>(row)]
                                                               : nullptr;
  }

  void showCompressor() {
    const Compressor* c = selected();
    if (!c) {
      // No compressor is selected, as on the uncompressed line, so the fields are blanked.
      for (QLabel* l : {m_ui.fourcc1001, m_ui.driver1002, m_ui.formats1010}) l->clear();
      m_ui.configurable1003->setText("No");
      return;
    }
    m_ui.fourcc1001->setText(QString::fromStdString(handlerText(c->handler)));
    m_ui.driver1002->setText(QString::fromStdString(c->driver));
    m_ui.configurable1003->setText(c->configurable ? "Yes" : "No");
    QString formats;
    if (c->accepted & kAcceptsRgb24) formats += "RGB ";
    if (c->accepted & kAcceptsYuy2) formats += "YUY2 ";
    if (c->accepted & kAcceptsYv12) formats += "YV12 ";
    m_ui.formats1010->setText(formats);
  }

  void showFormats() {
    m_ui.formatList1005->clear();
    const int driver = m_ui.audioList1004->currentRow();
    if (driver < 0 || driver >= static_cast<int>(m_audio.size())) return;
    for (const auto& f : m_audio[static_cast<size_t>(driver)].formats)
      m_ui.formatList1005->addItem(QString::fromStdString(f.line));
    const int count = m_ui.formatList1005->count();
    // Falls back to the first format when the remembered row is -1 or beyond this driver's list.
    m_ui.formatList1005->setCurrentRow(m_formatRow >= 0 && m_formatRow < count ? m_formatRow : 0);
  }

  // The encoder's options for one pass, as "key=value:key=value".
  void configure(int pass) {
    Compressor* c = selected();
    if (!c) {
      std::fprintf(stderr, "COptionsDlg::OnDblclkVideolist()  - Codec has no configuration \n");
      return;
    }
    // Indexed by pass: 0 single, 1 first, 2 second, the same order as Compressor::state.
    static const char* kPass[] = {"", " (first pass)", " (second pass)"};
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QString::fromStdString(c->description) + kPass[pass],
        "Encoder options, as key=value:key=value (for example b=1800k:g=250):", QLineEdit::Normal,
        QString::fromStdString(c->state[pass]), &ok);
    // Cut to kStateBytes - 1 characters so the text fits stateBytes with its NUL; Cancel leaves
    // the state as it was.
    if (ok) c->state[pass] = text.toStdString().substr(0, kStateBytes - 1);
  }

  Ui::COptionsDlg m_ui;
  ModuleState& m_state;
  std::vector<Compressor> m_usable;
  std::vector<AudioDriver> m_audio;
  int m_formatRow = -1;
};

}  // namespace

bool runOptionsDialog(ModuleState& state) {
  // Widgets only exist inside a running Qt application: a command-line host
  // gets the reason instead of a window.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  // exec blocks until the dialog closes; apply then acts on whichever button ended it.
  COptionsDlg dialog(state, QApplication::activeWindow());
  const bool ok = dialog.exec() == QDialog::Accepted;
  dialog.apply(ok);
  return ok;
}

}  // namespace brivane::avi
