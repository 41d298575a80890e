// SPDX-License-Identifier: GPL-2.0-or-later
// The scan progress window of the input modules.
#include "app/dialogs/ParserWindow.h"

#include <QLabel>
#include <QProgressBar>

#include "plugin-api/mism.h"
#include "ui_ParserWindow.h"

namespace brivane::app {

// CustomizeWindowHint with only WindowTitleHint gives a title bar without close, minimise or
// maximise buttons.
ParserWindow::ParserWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ui(std::make_unique<Ui::ParserWindow>()) {
  m_ui->setupUi(this);
  // About the size of the module's own template: wide and low.
  resize(500, sizeHint().height());
}

ParserWindow::~ParserWindow() = default;

void ParserWindow::setControlText(uint32_t controlId, const QString& text) {
  // Tracks which count label changed and must be repainted; a caption change needs no repaint.
  QWidget* changed = nullptr;
  if (controlId == MISM_CAPTION) {
    setWindowTitle(text);
  } else if (controlId == MISM_PARSER_VIDEO_LABEL) {
    m_ui->videoCount->setText(text);
    changed = m_ui->videoCount;
  } else if (controlId == MISM_PARSER_AUDIO_LABEL) {
    m_ui->audioCount->setText(text);
    changed = m_ui->audioCount;
  }
  // Painted at once because the scan keeps the event loop busy; a hidden window is not painted.
  if (changed && isVisible()) changed->repaint();
}

void ParserWindow::setProgress(uint32_t controlId, int percent) {
  if (controlId != MISM_PARSER_PROGRESS) return;
  // Clamped to 0..100: 130 shows 100, -5 shows 0.
  m_ui->progress->setValue(std::clamp(percent, 0, 100));
  if (isVisible()) m_ui->progress->repaint();
}

int ParserWindow::progress() const { return m_ui->progress->value(); }
QString ParserWindow::videoCount() const { return m_ui->videoCount->text(); }
QString ParserWindow::audioCount() const { return m_ui->audioCount->text(); }

}  // namespace brivane::app
