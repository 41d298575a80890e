// SPDX-License-Identifier: GPL-2.0-or-later
// COptionsDlg: the choice of video compressor and audio format, and the
// encoder options of each compressor for one pass or either of two.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "plugins/avi/AviModule.h"

namespace brivane::avi {

namespace {

class COptionsDlg : public QDialog {
 public:
  COptionsDlg(ModuleState& state, QWidget* parent = nullptr)
      : QDialog(parent), m_state(state), m_usable(state.usable), m_audio(state.audio) {
    setWindowTitle("Drossel AVI Output Options");
    auto* grid = new QGridLayout(this);

    grid->addWidget(new QLabel("Video Codecs. Double Click to configure."), 0, 0);
    m_videoList = new QListWidget;
    m_videoList->setObjectName("videoList1000");
    grid->addWidget(m_videoList, 1, 0, 3, 1);

    auto* info = new QGroupBox("Video Codec Information");
    auto* form = new QGridLayout(info);
    const char* captions[] = {
        "FOURCC code:", "Codec driver:", "Configuration available:", "Formats supported:"};
    QLabel** values[] = {&m_fourcc, &m_driver, &m_configurable, &m_formats};
    for (int i = 0; i < 4; ++i) {
      form->addWidget(new QLabel(captions[i]), i, 0);
      *values[i] = new QLabel;
      form->addWidget(*values[i], i, 1);
    }
    grid->addWidget(info, 1, 1);

    auto* dual = new QGroupBox("Dual Pass configuration");
    auto* dualRow = new QVBoxLayout(dual);
    m_firstPass = new QPushButton("Configure First Pass");
    m_secondPass = new QPushButton("Configure Second Pass");
    dualRow->addWidget(m_firstPass);
    dualRow->addWidget(m_secondPass);
    grid->addWidget(dual, 2, 1);

    auto* configureButton = new QPushButton("Configure");
    grid->addWidget(configureButton, 3, 1);
    auto* note = new QLabel(
        "Click on 'Configure' or double click on the list to set the settings of the video codec");
    note->setWordWrap(true);
    grid->addWidget(note, 4, 0, 1, 2);

    grid->addWidget(new QLabel("Audio Codecs:"), 5, 0);
    grid->addWidget(new QLabel("Available formats for audio codec:"), 5, 1);
    m_drivers = new QListWidget;
    m_drivers->setObjectName("audioList1004");
    m_formatList = new QListWidget;
    m_formatList->setObjectName("formatList1005");
    grid->addWidget(m_drivers, 6, 0);
    grid->addWidget(m_formatList, 6, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(buttons, 7, 0, 1, 2);

    m_secondPass->setEnabled(false);
    for (const auto& c : m_usable) m_videoList->addItem(QString::fromStdString(c.description));
    m_videoList->addItem("<< Uncompressed Video >>");
    for (const auto& d : m_audio) m_drivers->addItem(QString::fromStdString(d.longName));
    m_drivers->addItem("<< Uncompressed PCM Audio >>");

    int videoRow = static_cast<int>(m_usable.size());
    for (size_t i = 0; i < m_usable.size(); ++i)
      if (state.chosenSet && m_usable[i].handler == state.chosen.handler)
        videoRow = static_cast<int>(i);
    m_videoList->setCurrentRow(videoRow);
    int driverRow = static_cast<int>(m_audio.size());
    for (size_t i = 0; i < m_audio.size(); ++i)
      for (size_t k = 0; k < m_audio[i].formats.size(); ++k)
        if (m_audio[i].formats[k].bytes == state.chosenAudio) {
          driverRow = static_cast<int>(i);
          m_formatRow = static_cast<int>(k);
        }
    m_drivers->setCurrentRow(driverRow);
    showCompressor();
    showFormats();

    connect(m_videoList, &QListWidget::currentRowChanged, this, [this] { showCompressor(); });
    connect(m_videoList, &QListWidget::itemDoubleClicked, this, [this] { configure(0); });
    connect(configureButton, &QPushButton::clicked, this, [this] { configure(0); });
    connect(m_firstPass, &QPushButton::clicked, this, [this] {
      configure(1);
      m_firstPass->setEnabled(false);
      m_secondPass->setEnabled(true);
    });
    connect(m_secondPass, &QPushButton::clicked, this, [this] {
      configure(2);
      m_secondPass->setEnabled(false);
      m_firstPass->setEnabled(true);
    });
    connect(m_drivers, &QListWidget::currentRowChanged, this, [this] {
      m_formatRow = m_formatList->currentRow();
      showFormats();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }

  // After either button: the configurations go back to the module; on OK
  // the selection becomes the choice.
  void apply(bool ok) {
    for (const auto& copy : m_usable)
      for (auto& c : m_state.installed)
        if (c.handler == copy.handler)
          for (int k = 0; k < 3; ++k) c.state[k] = copy.state[k];
    for (const auto& copy : m_usable)
      for (auto& c : m_state.usable)
        if (c.handler == copy.handler)
          for (int k = 0; k < 3; ++k) c.state[k] = copy.state[k];
    if (!ok) return;
    const int row = m_videoList->currentRow();
    if (row >= 0 && row < static_cast<int>(m_usable.size())) {
      m_state.chosen = m_usable[static_cast<size_t>(row)];
      m_state.chosenSet = true;
    } else {
      chooseUncompressedVideo(m_state);
    }
    const int driver = m_drivers->currentRow();
    const int format = m_formatList->currentRow();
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

 private:
  Compressor* selected() {
    const int row = m_videoList->currentRow();
    return row >= 0 && row < static_cast<int>(m_usable.size()) ? &m_usable[static_cast<size_t>(row)]
                                                               : nullptr;
  }

  void showCompressor() {
    const Compressor* c = selected();
    if (!c) {
      for (QLabel* l : {m_fourcc, m_driver, m_formats}) l->clear();
      m_configurable->setText("No");
      return;
    }
    m_fourcc->setText(QString::fromStdString(handlerText(c->handler)));
    m_driver->setText(QString::fromStdString(c->driver));
    m_configurable->setText(c->configurable ? "Yes" : "No");
    QString formats;
    if (c->accepted & kAcceptsRgb24) formats += "RGB ";
    if (c->accepted & kAcceptsYuy2) formats += "YUY2 ";
    if (c->accepted & kAcceptsYv12) formats += "YV12 ";
    m_formats->setText(formats);
  }

  void showFormats() {
    m_formatList->clear();
    const int driver = m_drivers->currentRow();
    if (driver < 0 || driver >= static_cast<int>(m_audio.size())) return;
    for (const auto& f : m_audio[static_cast<size_t>(driver)].formats)
      m_formatList->addItem(QString::fromStdString(f.line));
    const int row = m_formatRow >= 0 && m_formatRow < m_formatList->count() ? m_formatRow : 0;
    m_formatList->setCurrentRow(row);
  }

  // The encoder's options for one pass, as "key=value:key=value".
  void configure(int pass) {
    Compressor* c = selected();
    if (!c) {
      std::fprintf(stderr, "COptionsDlg::OnDblclkVideolist()  - Codec has no configuration \n");
      return;
    }
    static const char* kPass[] = {"", " (first pass)", " (second pass)"};
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QString::fromStdString(c->description) + kPass[pass],
        "Encoder options, as key=value:key=value (for example b=1800k:g=250):", QLineEdit::Normal,
        QString::fromStdString(c->state[pass]), &ok);
    if (ok) c->state[pass] = text.toStdString().substr(0, kStateBytes - 1);
  }

  ModuleState& m_state;
  std::vector<Compressor> m_usable;
  std::vector<AudioDriver> m_audio;
  int m_formatRow = -1;
  QListWidget* m_videoList = nullptr;
  QListWidget* m_drivers = nullptr;
  QListWidget* m_formatList = nullptr;
  QLabel *m_fourcc = nullptr, *m_driver = nullptr, *m_configurable = nullptr, *m_formats = nullptr;
  QPushButton *m_firstPass = nullptr, *m_secondPass = nullptr;
};

}  // namespace

bool runOptionsDialog(ModuleState& state) {
  // Widgets only exist inside a running Qt application: a command-line host
  // gets the reason instead of a window.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  COptionsDlg dialog(state, QApplication::activeWindow());
  const bool ok = dialog.exec() == QDialog::Accepted;
  dialog.apply(ok);
  return ok;
}

}  // namespace brivane::avi
