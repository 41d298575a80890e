// SPDX-License-Identifier: GPL-2.0-or-later
// The scan progress window of the input modules.
#include "app/dialogs/ParserWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "plugin-api/mism.h"

namespace brivane::app {

ParserWindow::ParserWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("parserWindow"));
  setWindowTitle(QStringLiteral("Brivane Parser"));
  setModal(false);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("progress"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  m_video = new QLabel(this);
  m_video->setObjectName(QStringLiteral("videoCount"));
  m_audio = new QLabel(this);
  m_audio->setObjectName(QStringLiteral("audioCount"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_progress);
  layout->addWidget(m_video);
  layout->addWidget(m_audio);
  // About the size of the module's own template: wide and low.
  resize(500, sizeHint().height());
}

void ParserWindow::setControlText(uint32_t controlId, const QString& text) {
  QWidget* changed = nullptr;
  if (controlId == MISM_CAPTION) {
    setWindowTitle(text);
  } else if (controlId == MISM_PARSER_VIDEO_LABEL) {
    m_video->setText(text);
    changed = m_video;
  } else if (controlId == MISM_PARSER_AUDIO_LABEL) {
    m_audio->setText(text);
    changed = m_audio;
  }
  if (changed && isVisible()) changed->repaint();
}

void ParserWindow::setProgress(uint32_t controlId, int percent) {
  if (controlId != MISM_PARSER_PROGRESS) return;
  m_progress->setValue(std::clamp(percent, 0, 100));
  if (isVisible()) m_progress->repaint();
}

int ParserWindow::progress() const { return m_progress->value(); }
QString ParserWindow::videoCount() const { return m_video->text(); }
QString ParserWindow::audioCount() const { return m_audio->text(); }

}  // namespace brivane::app
